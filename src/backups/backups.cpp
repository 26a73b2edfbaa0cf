// Taking, listing and pruning backups, and opening their folder for the user.
#include "backups/backups.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "backups/copy.hpp"
#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::backups {
namespace {

constexpr std::string_view kPrefix = "TAVLO-";
constexpr std::string_view kOldPrefix = "Brindlet-";  // backups made under the older name

// Letters, digits and '-' only, so the name can never leave the backups folder or hide itself.
bool stamp_ok(std::string_view stamp) {
  if (stamp.empty()) return false;
  return std::all_of(stamp.begin(), stamp.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool is_backup_name(std::string_view name) { return name.starts_with(kPrefix) || name.starts_with(kOldPrefix); }

// Folder names only (links are not followed), sorted byte-wise.
std::vector<std::string> backup_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (!is_backup_name(name)) continue;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
  return names;
}

// A fresh hidden folder beside the backups: the leading dot keeps it out of the list.
std::error_code make_hidden_dir(const fs::path& dir, const std::string& base, fs::path& out) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = dir / ("." + base + store::random_suffix());
    if (fs::create_directory(candidate, ec)) {
      out = std::move(candidate);
      return {};
    }
    if (ec) return ec;
  }
  return std::make_error_code(std::errc::file_exists);
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// Puts the finished copy `temp` in place as `dest`. An older backup of the same stamp
// is moved aside first and only removed once the new one has its name.
std::error_code commit(const fs::path& temp, const fs::path& dest, bool replacing) {
  std::error_code ec;
  if (!replacing) {
    fs::rename(temp, dest, ec);
    return ec;
  }
  fs::path aside;
  if ((ec = make_hidden_dir(dest.parent_path(), dest.filename().native() + ".old-", aside))) return ec;
  fs::rename(dest, aside, ec);
  if (ec) {
    remove_quietly(aside);
    return ec;
  }
  fs::rename(temp, dest, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, dest, back);
    return ec;
  }
  remove_quietly(aside);
  return {};
}

void prune(const fs::path& dir, std::uint64_t keep) {
  if (keep == 0) keep = 1;
  auto names = backup_names(dir);
  if (names.size() <= keep) return;
  size_t excess = names.size() - static_cast<size_t>(keep);
  for (size_t i = 0; i < excess; ++i) remove_quietly(dir / names[i]);
}

}  // namespace

Outcome backup_now(const fs::path& notes_root, const fs::path& backups_dir, std::string_view stamp,
                   std::uint64_t keep) {
  if (!stamp_ok(stamp)) return Outcome::fail("invalid backup name");
  std::string name = std::string(kPrefix) + std::string(stamp);
  fs::path dest = backups_dir / name;

  std::error_code ec;
  auto dest_status = fs::symlink_status(dest, ec);
  bool replacing = dest_status.type() == fs::file_type::directory;
  if (!replacing && fs::exists(dest_status)) return fail_io(std::make_error_code(std::errc::file_exists));

  if (auto err = store::make_dirs(backups_dir)) return fail_io(err);
  fs::path temp;
  if (auto err = make_hidden_dir(backups_dir, name + ".tmp-", temp)) return fail_io(err);

  // A second backup of the same stamp copies over the first: start from its contents.
  if (replacing) {
    auto old = copy_tree(dest, temp);
    if (!old.ok()) {
      remove_quietly(temp);
      return Outcome::fail(old.error);
    }
  }
  auto copied = copy_tree(notes_root, temp);
  if (!copied.ok()) {
    remove_quietly(temp);
    return Outcome::fail(copied.error);
  }
  if (auto err = commit(temp, dest, replacing)) {
    remove_quietly(temp);
    return fail_io(err);
  }

  prune(backups_dir, keep);
  return Outcome::ok({{"name", name}, {"files", copied.files}});
}

Outcome list_backups(const fs::path& backups_dir) {
  json out = json::array();
  for (const auto& name : backup_names(backups_dir)) out.push_back(to_utf8_lossy(name));
  return Outcome::ok(std::move(out));
}

Outcome open_backups(const fs::path& backups_dir,
                     const std::function<std::error_code(const fs::path&)>& open_folder) {
  if (auto ec = store::make_dirs(backups_dir)) return fail_io(ec);
  if (auto ec = open_folder(backups_dir)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace tavlo::backups
