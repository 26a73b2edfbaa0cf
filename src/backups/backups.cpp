// Taking, listing and pruning backups, and opening their folder for the user.
#include "backups/backups.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "backups/copy.hpp"
#include "backups/retention.hpp"
#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::backups {
namespace {

// Letters, digits and '-' only, so the name can never leave the backups folder or hide itself.
bool stamp_ok(std::string_view stamp) {
  if (stamp.empty()) return false;
  return std::all_of(stamp.begin(), stamp.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Puts the finished copy `temp` in place as `dest`. An older backup of the same stamp
// is moved aside first and only removed once the new one has its name.
std::error_code commit(const fs::path& temp, const fs::path& dest, bool replacing) {
  std::error_code ec;
  if (!replacing) {
    fs::rename(temp, dest, ec);
    return ec;
  }
  fs::path aside = work_path(dest.parent_path(), dest.filename().native(), Work::Retired);
  fs::rename(dest, aside, ec);
  if (ec) return ec;
  fs::rename(temp, dest, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, dest, back);
    return ec;
  }
  remove_quietly(aside);
  return {};
}

// Nothing of the notes is lost with what a copy leaves out, but the user
// should be able to find out why a file is missing from a backup.
void log_skipped(const std::vector<std::string>& skipped) {
  for (const auto& entry : skipped) std::fprintf(stderr, "TAVLO: backup left out %s\n", entry.c_str());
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
  if (auto err = make_work_dir(backups_dir, name, Work::Copy, temp)) return fail_io(err);

  // A second backup of the same stamp copies over the first: start from its contents.
  if (replacing) {
    auto old = copy_tree(dest, temp);
    if (!old.ok()) {
      remove_quietly(temp);
      return Outcome::fail(old.error);
    }
  }
  auto copied = copy_tree(notes_root, temp);
  log_skipped(copied.skipped);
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

void remove_leftovers(const fs::path& backups_dir, fs::file_time_type older_than) {
  std::error_code ec;
  for (fs::directory_iterator it(backups_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    if (!is_work_name(it->path().filename().native())) continue;
    if (it->symlink_status(item_ec).type() != fs::file_type::directory) continue;
    auto changed = fs::last_write_time(it->path(), item_ec);
    if (!item_ec && changed < older_than) remove_quietly(it->path());
  }
}

Outcome open_backups(const fs::path& backups_dir,
                     const std::function<std::error_code(const fs::path&)>& open_folder) {
  if (auto ec = store::make_dirs(backups_dir)) return fail_io(ec);
  if (auto ec = open_folder(backups_dir)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace tavlo::backups
