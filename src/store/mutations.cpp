// Every change of the notes root: writing, creating, moving, trashing, deleting.
// Each command stops at its first failing step; nothing is rolled back.
#include <unistd.h>

#include <cerrno>

#include "bridge/errors.hpp"
#include "bridge/rel.hpp"
#include "store/store.hpp"

namespace tavlo::store {
namespace {

// A symbolic link counts as present even when its target is gone, because the link itself is
// examined. A lookup that fails for another reason reads as absent.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// On POSIX a rename silently replaces an existing file at the destination, so callers settle on a
// free name before coming here.
std::error_code rename_path(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

// Whole-component prefix test on the joined paths: "a" holds "a/b", not "ab".
bool lies_inside(const fs::path& inner, const fs::path& outer) {
  // The comparison is on text alone, after "." and ".." are folded; links on disk are not
  // followed. Equal paths count as inside.
  auto i = inner.lexically_normal();
  auto o = outer.lexically_normal();
  auto oi = o.begin();
  auto ii = i.begin();
  for (; oi != o.end(); ++oi, ++ii) {
    if (oi->empty()) continue;  // trailing separator
    if (ii == i.end() || *ii != *oi) return false;
  }
  return true;
}

// The slash is part of the test, so ".trash" itself does not match and trash_dir checks for it
// separately.
bool trash_rel(std::string_view rel) { return rel.starts_with(".trash/"); }

// Every candidate name is taken: answered as the platform's "exists" error.
Outcome fail_no_free_name() { return fail_io(std::make_error_code(std::errc::file_exists)); }

// As many copy names as a sync tries.
constexpr unsigned kMaxCopyNames = 1000;

}  // namespace

Outcome write_file(const fs::path& root, std::string_view rel, std::string_view content,
                   std::optional<std::uint64_t> expected_ms) {
  auto path = resolve_rel(root, rel);
  if (!path) return fail_invalid_path(rel);
  // With a time given, an existing file must still carry it: expecting 1700 and finding 1800
  // refuses the write. A file that has vanished is written anew, and no time given means no check.
  if (expected_ms && exists_no_follow(*path) && file_mtime_ms(*path) != *expected_ms) {
    return Outcome::fail(std::string(kChangedOnDisk) + std::string(rel));
  }
  if (auto ec = make_dirs(path->parent_path())) return fail_io(ec);
  if (auto ec = write_file_atomic(*path, content)) return fail_io(ec);
  // The new time goes back to the caller, who can pass it as expected_ms on the next write.
  return Outcome::ok(file_mtime_ms(*path));
}

Outcome create_note(const fs::path& root, std::string_view dir, std::string_view stem, std::string_view content) {
  auto folder = resolve_rel(root, dir);
  if (!folder) return fail_invalid_path(dir);
  // The stem must stay a single path component, or the note would land outside the chosen folder.
  // Checking before make_dirs means a refused name leaves no new folder behind.
  if (stem.find('/') != std::string_view::npos || stem.find('\\') != std::string_view::npos || stem == "." ||
      stem == ".." || has_control_char(stem)) {
    return fail_invalid_path(stem);
  }
  if (auto ec = make_dirs(*folder)) return fail_io(ec);
  auto file = unique_note_path(*folder, stem);
  if (!file) return fail_no_free_name();
  if (auto ec = write_file_atomic(*file, content)) return fail_io(ec);
  return Outcome::ok(to_rel(root, *file));
}

Outcome create_notebook(const fs::path& root, std::string_view rel) {
  auto folder = resolve_rel(root, rel);
  if (!folder) return fail_invalid_path(rel);
  if (auto ec = make_dirs(*folder)) return fail_io(ec);
  return Outcome::ok();
}

Outcome move_file(const fs::path& root, std::string_view rel, std::string_view to_dir) {
  auto source = resolve_rel(root, rel);
  if (!source) return fail_invalid_path(rel);
  auto target = resolve_rel(root, to_dir);
  if (!target) return fail_invalid_path(to_dir);
  if (auto ec = make_dirs(*target)) return fail_io(ec);
  // Only the stem is handed on, so the source's extension plays no part in choosing the
  // destination name.
  auto dest = unique_note_path(*target, path_text(source->stem()));
  if (!dest) return fail_no_free_name();
  if (auto ec = rename_path(*source, *dest)) return fail_io(ec);
  return Outcome::ok(to_rel(root, *dest));
}

Outcome move_path(const fs::path& root, std::string_view from, std::string_view to) {
  auto source = resolve_rel(root, from);
  if (!source) return fail_invalid_path(from);
  auto dest = resolve_rel(root, to);
  if (!dest) return fail_invalid_path(to);
  // This and the next three checks run before make_dirs, so a refused move changes nothing on
  // disk.
  if (trim_space(from).empty() || trim_space(to).empty()) return Outcome::fail("empty path");
  if (!exists_no_follow(*source)) return Outcome::fail("not found: " + std::string(from));
  if (exists_no_follow(*dest)) return Outcome::fail("\"" + std::string(to) + "\" already exists");
  // Moving "a" to "a/b/c" has to stop here, since make_dirs would otherwise create "a/b" within
  // the folder being moved.
  if (lies_inside(*dest, *source)) return Outcome::fail("can't move a notebook inside itself");
  if (auto ec = make_dirs(dest->parent_path())) return fail_io(ec);
  if (auto ec = rename_path(*source, *dest)) return fail_io(ec);
  return Outcome::ok(to_rel(root, *dest));
}

Outcome trash_dir(const fs::path& root, std::string_view rel) {
  auto trimmed = trim_space(rel);
  // A blank path names no notebook, and the trash can't be moved into itself; anything already
  // below it is refused too.
  if (trimmed.empty() || rel == ".trash" || trash_rel(rel)) return Outcome::fail("invalid notebook");
  auto source = resolve_rel(root, rel);
  if (!source) return fail_invalid_path(rel);
  fs::path trash = root / ".trash";
  if (auto ec = make_dirs(trash)) return fail_io(ec);
  // filename() is empty when the path ends in a separator; the fallback keeps the destination from
  // being the trash folder itself.
  fs::path last = source->filename();
  std::string name = last.empty() ? std::string("notebook") : path_text(last);
  // For "Work" the candidates are "Work" for n = 1, then "Work-2", "Work-3" and so on.
  auto dest = first_free_path([&](unsigned n) { return trash / (n == 1 ? name : name + "-" + std::to_string(n)); });
  if (!dest) return fail_no_free_name();
  if (auto ec = rename_path(*source, *dest)) return fail_io(ec);
  return Outcome::ok(to_rel(root, *dest));
}

Outcome delete_forever(const fs::path& root, std::string_view rel) {
  auto path = resolve_rel(root, rel);
  if (!path) return fail_invalid_path(rel);
  if (!trash_rel(rel)) return Outcome::fail("only notes in Trash can be deleted");
  // unlink refuses folders, so a trashed notebook is only removed by emptying the trash.
  if (::unlink(path->c_str()) != 0) return fail_errno(errno);
  return Outcome::ok();
}

Outcome empty_trash(const fs::path& root) {
  fs::path trash = root / ".trash";
  std::error_code ec;
  // If .trash is a symbolic link, remove_all removes the link and leaves its target alone. On
  // failure, some entries may already be gone.
  if (exists_no_follow(trash)) {
    fs::remove_all(trash, ec);
    if (ec) return fail_io(ec);
  }
  fs::create_directory(trash, ec);
  if (ec) return fail_io(ec);
  return Outcome::ok();
}

Outcome save_image(const fs::path& root, std::string_view dir, std::string_view name, std::string_view bytes) {
  bool name_ok = !name.empty();
  // The slash is not in the permitted set, so the name adds just one component below the assets
  // folder. Spaces and non-ASCII bytes are refused: "my pic.png" fails.
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
    if (!allowed) name_ok = false;
  }
  if (!name_ok) return Outcome::fail("invalid image name");
  std::string folder_rel = dir.empty() ? std::string("assets") : std::string(dir) + "/assets";
  auto folder = resolve_rel(root, folder_rel);
  // The folder resolved is the assets folder, and the error names it.
  if (!folder) return fail_invalid_path(folder_rel);
  if (auto ec = make_dirs(*folder)) return fail_io(ec);
  // No free name is sought, unlike in create_note: a second save under the same name goes to the
  // same path.
  if (auto ec = write_file_atomic(*folder / std::string(name), bytes)) return fail_io(ec);
  // The result is relative to dir, not to the root: "a.png" saved for "work" lands in
  // "work/assets/a.png" but returns "assets/a.png".
  return Outcome::ok("assets/" + std::string(name));
}

// The path is used as given, without a notes root or resolve_rel, and no make_dirs call precedes
// the write.
Outcome save_text(std::string_view path, std::string_view content) {
  // The system call would stop at a NUL and write another file than the one named.
  if (path.find('\0') != std::string_view::npos) return fail_invalid_path(path);
  if (auto ec = write_file_atomic(fs::path(std::string(path)), content)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace tavlo::store

namespace tavlo::store {

std::string conflict_copy_name(const fs::path& note, unsigned n) {
  // Bytes as they are: the copy sits beside the note whatever its name's encoding.
  std::string ext = note.extension().string();
  // extension() includes its dot while the mark already ends in one, so it is dropped here.
  // "plan.md" gives "plan (conflict).md", then "plan (conflict 2).md"; a bare "plan" also gets
  // "md".
  ext = ext.empty() ? "md" : ext.substr(1);
  std::string mark = n == 1 ? " (conflict)." : " (conflict " + std::to_string(n) + ").";
  return note.stem().string() + mark + ext;
}

Outcome keep_conflict_copy(const fs::path& root, std::string_view rel, std::string_view content) {
  auto note = resolve_rel(root, rel);
  if (!note || trim_space(rel).empty()) return fail_invalid_path(rel);
  if (auto ec = make_dirs(note->parent_path())) return fail_io(ec);
  // The search ends at the first free name or matching copy, so a repeated call with the same text
  // normally returns the earlier copy instead of adding another.
  for (unsigned n = 1; n <= kMaxCopyNames; ++n) {
    fs::path copy = note->parent_path() / conflict_copy_name(*note, n);
    std::error_code ec;
    auto status = fs::symlink_status(copy, ec);
    if (fs::exists(status)) {
      // An earlier copy: the same text is this copy again; other text is never replaced.
      std::string existing;
      // The type test comes first, so folders and links are never read. Those, unreadable files
      // and differing text all lead to the next number.
      if (!fs::is_regular_file(status) || read_file(copy, existing) || existing != content) continue;
    } else if (auto werr = write_file_atomic(copy, content)) {
      return fail_io(werr);
    }
    return Outcome::ok(json{{"rel", to_rel(root, copy)}, {"modified_ms", file_mtime_ms(copy)}});
  }
  return fail_no_free_name();
}

}  // namespace tavlo::store
