// Retention and the hidden work folders of backups.
#include "backups/retention.hpp"

#include <algorithm>

#include "store/store.hpp"

namespace tavlo::backups {
namespace {

// Both tags are five characters long; is_work_name relies on that when it cuts the tag out.
std::string_view tag(Work kind) { return kind == Work::Copy ? ".tmp-" : ".old-"; }

bool is_backup_name(std::string_view name) { return name.starts_with(kPrefix) || name.starts_with(kOldPrefix); }

bool is_hex12(std::string_view s) {
  return s.size() == 12 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::vector<std::string> backup_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    if (!is_backup_name(name)) continue;
    std::error_code type_ec;
    // The link's own type is checked, so a link to a folder is never listed, nor pruned.
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    names.push_back(std::move(name));
  }
  // Byte order stands for age here, so stamps must sort by time, as 20260101-100000 does before
  // 20260101-100001. "Brindlet-" sorts before "TAVLO-", so prune takes those first.
  std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
  return names;
}

fs::path work_path(const fs::path& dir, std::string_view name, Work kind) {
  return dir / ("." + std::string(name) + std::string(tag(kind)) + store::random_suffix());
}

std::error_code make_work_dir(const fs::path& dir, std::string_view name, Work kind, fs::path& out) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = work_path(dir, name, kind);
    // False without an error means the name is already taken, so another random suffix is tried.
    if (fs::create_directory(candidate, ec)) {
      out = std::move(candidate);
      return {};
    }
    if (ec) return ec;
  }
  return std::make_error_code(std::errc::file_exists);
}

bool is_work_name(std::string_view name) {
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  // 17 is the five-character tag plus twelve hex digits; the size check keeps the subtraction
  // below from wrapping. In ".TAVLO-1.tmp-0123456789ab" the tag is found at offset 7, after the
  // dot is dropped.
  if (!is_backup_name(name) || name.size() < 17) return false;
  std::string_view kind = name.substr(name.size() - 17, 5);
  return (kind == tag(Work::Copy) || kind == tag(Work::Retired)) && is_hex12(name.substr(name.size() - 12));
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

void prune(const fs::path& dir, std::uint64_t keep, const std::function<void(const fs::path&)>& remove) {
  if (keep == 0) keep = 1;
  auto names = backup_names(dir);
  if (names.size() <= keep) return;
  // Cannot wrap, since the return above leaves more names than `keep`: 5 names with `keep` 3
  // retire indexes 0 and 1.
  size_t excess = names.size() - static_cast<size_t>(keep);
  for (size_t i = 0; i < excess; ++i) {
    fs::path retired = work_path(dir, names[i], Work::Retired);
    std::error_code ec;
    fs::rename(dir / names[i], retired, ec);
    if (!ec) remove(retired);
  }
}

}  // namespace tavlo::backups
