// The search worker's saved index: one file the page writes whole and reads
// back at the next start. Its contents are the page's business (it checks
// every note in it against the library); the host keeps it whole and only
// ever hands back something shaped like a JSON object. The page's first screen
// of the library is kept the same way, beside the stamp of the library it shows.
#include <algorithm>
#include <cerrno>

#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::store {
namespace {

// Whether `text` opens and closes as a JSON object, blank space aside: a file cut
// short by a full disk or written by something else is read as no index at all.
bool object_shaped(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) first++;
  while (last > first && blank(text[last - 1])) last--;
  return last - first >= 2 && text[first] == '{' && text[last - 1] == '}';
}

// Whether `text` is shaped like a library's stamp (see library_stamp): "<count>-<hex>".
bool stamp_shaped(std::string_view text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

}  // namespace

Outcome read_saved_index(const fs::path& file) {
  std::string bytes;
  if (auto ec = read_file(file, bytes)) {
    if (ec == std::errc::no_such_file_or_directory) return Outcome::ok();
    return fail_io(ec);
  }
  if (!object_shaped(bytes) || !is_valid_utf8(bytes)) return Outcome::ok();
  return Outcome::ok_serialized(std::move(bytes));
}

Outcome write_saved_index(const fs::path& file, std::string_view text) {
  if (!object_shaped(text)) return Outcome::fail("the saved search index is not a JSON object");
  if (auto ec = make_dirs(file.parent_path())) return fail_io(ec);
  // A cache: rebuilt when lost, so it need not wait for the disk.
  if (auto ec = write_file_atomic(file, text, /*durable=*/false)) return fail_io(ec);
  return Outcome::ok();
}

Outcome read_first_screen(const fs::path& file, const fs::path& root) {
  std::string bytes;
  if (read_file(file, bytes)) return Outcome::ok();
  size_t eol = bytes.find('\n');
  std::string_view head = std::string_view(bytes).substr(0, eol);
  size_t space = head.find(' ');
  if (eol == std::string::npos || space == std::string_view::npos || !valid_packs_name(head.substr(0, space))) return Outcome::ok();
  std::string_view screen = std::string_view(bytes).substr(eol + 1);
  if (!object_shaped(screen) || !is_valid_utf8(screen)) return Outcome::ok();
  // Shown only while the library is the one it was made from.
  if (head.substr(space + 1) != library_stamp(root)) return Outcome::ok();
  std::string out = "{\"build\":\"";
  out += head.substr(0, space);
  out += "\",\"screen\":";
  out += screen;
  out += '}';
  return Outcome::ok_serialized(std::move(out));
}

Outcome write_first_screen(const fs::path& file, const fs::path& root, std::string_view text) {
  size_t eol = text.find('\n');
  std::string_view head = text.substr(0, eol);
  size_t space = head.find(' ');
  std::string_view listed = space == std::string_view::npos ? std::string_view() : head.substr(space + 1);
  if (eol == std::string_view::npos || space == std::string_view::npos || !valid_packs_name(head.substr(0, space)) || !stamp_shaped(listed)) {
    return Outcome::fail("the first screen does not name its build and its library");
  }
  std::string_view screen = text.substr(eol + 1);
  if (!object_shaped(screen)) return Outcome::fail("the first screen is not a JSON object");
  // Kept under the stamp a start will find (see read_first_screen), which counts every
  // note file. Where that is not the page's, the page may have listed these very files
  // but for a few the listing leaves out; else the library changed meanwhile, and a
  // screen of it would never be drawn.
  std::string files = library_stamp(root);
  if (files != listed && library_stamp(root, StampOf::ListedNotes) != listed) return Outcome::ok();
  std::string kept;
  kept.reserve(text.size() + files.size());
  kept.append(head.substr(0, space + 1)).append(files).append("\n").append(screen);
  if (auto ec = make_dirs(file.parent_path())) return fail_io(ec);
  // A cache like the index: lost, the next start is only slower.
  if (auto ec = write_file_atomic(file, kept, /*durable=*/false)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace tavlo::store
