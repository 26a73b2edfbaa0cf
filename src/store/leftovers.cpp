// Clearing what interrupted writes leave behind: a write that is stopped between
// creating its temporary file and renaming it keeps that file for ever otherwise.
#include <algorithm>

#include "store/store.hpp"

namespace tavlo::store {
namespace {

constexpr std::string_view kTempTag = ".tmp-";

void sweep(const fs::path& dir, fs::file_time_type older_than, bool enter_hidden, bool top, bool deep = true) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    std::string name = it->path().filename().native();
    auto type = it->symlink_status(item_ec).type();
    if (item_ec) continue;
    if (type == fs::file_type::directory) {
      if (!deep) continue;
      bool hidden = name.starts_with('.') && !(top && name == ".trash");
      if (!hidden || enter_hidden) sweep(it->path(), older_than, enter_hidden, false);
      continue;
    }
    if (type != fs::file_type::regular || !is_temp_file_name(name)) continue;
    auto changed = fs::last_write_time(it->path(), item_ec);
    if (!item_ec && changed < older_than) fs::remove(it->path(), item_ec);
  }
}

}  // namespace

bool is_temp_file_name(std::string_view name) {
  // ".", at least one character of the target's name, the tag, twelve hex digits.
  if (name.size() < 1 + 1 + kTempTag.size() + 12 || !name.starts_with('.')) return false;
  auto digits = name.substr(name.size() - 12);
  if (name.substr(name.size() - 12 - kTempTag.size(), kTempTag.size()) != kTempTag) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void remove_stale_temp_files(const fs::path& dir, fs::file_time_type older_than, bool enter_hidden) {
  sweep(dir, older_than, enter_hidden, true);
}

}  // namespace tavlo::store

namespace tavlo::store {

void remove_stale_temp_files_here(const fs::path& dir, fs::file_time_type older_than) {
  sweep(dir, older_than, false, true, /*deep=*/false);
}

}  // namespace tavlo::store
