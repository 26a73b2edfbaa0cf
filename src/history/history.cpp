// Storing, listing and reading the versions of a note.
#include "history/history.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "bridge/errors.hpp"
#include "bridge/rel.hpp"
#include "store/store.hpp"

namespace tavlo::history {
namespace {

// "<id>.md" with the id in canonical decimal, the only form snapshot writes, so
// every listed id can be read back by its number.
std::optional<std::uint64_t> version_id(std::string_view name) {
  if (!name.ends_with(".md")) return std::nullopt;
  std::string_view digits = name.substr(0, name.size() - 3);
  // "007.md" would parse to 7, but version_path(7) names "7.md", so such a name is skipped; "0.md"
  // alone passes.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // beyond 64 bits
  return id;
}

fs::path version_path(const fs::path& folder, std::uint64_t id) { return folder / (std::to_string(id) + ".md"); }

// Ascending; a folder that cannot be read holds no versions.
std::vector<std::uint64_t> version_ids(const fs::path& folder) {
  std::vector<std::uint64_t> ids;
  std::error_code ec;
  // A folder that fails to open sets ec and ends the loop at once; an error in mid-walk ends it
  // too, keeping the ids found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto id = version_id(it->path().filename().native())) ids.push_back(*id);
  }
  // Directory order is unspecified, and snapshot relies on this order: it takes back() as the
  // newest and prunes from the front.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

std::optional<fs::path> history_folder(const fs::path& history_dir, std::string_view rel) {
  if (!rel_is_safe(rel)) return std::nullopt;
  std::string name;
  name.reserve(rel.size() + 8);
  for (char c : rel) {
    if (c == '/' || c == '\\') {
      name += "__";
    } else {
      name += c;
    }
  }
  return history_dir / name;
}

// The folder is made first, then the cheap age test runs before the newest text is read and
// compared. Pruning comes after the write, so a failed write costs no old version.
Outcome snapshot(const fs::path& history_dir, std::string_view rel, std::string_view content, bool force,
                 std::uint64_t now_ms) {
  auto folder = history_folder(history_dir, rel);
  if (!folder) return fail_invalid_path(rel);
  if (auto ec = store::make_dirs(*folder)) return fail_io(ec);

  auto ids = version_ids(*folder);
  if (!ids.empty()) {
    std::uint64_t newest = ids.back();
    // Unsigned subtraction would wrap to a huge age. With newest 500000 and now 400000 the age is
    // 0, so unforced calls store nothing until now reaches 620000.
    std::uint64_t age = now_ms > newest ? now_ms - newest : 0;  // a clock that went back: age 0
    if (!force && age < kMinAgeMs) return Outcome::ok(false);
    std::string last;
    // An unreadable newest version does not block a new one.
    if (!store::read_file(version_path(*folder, newest), last) && last == content) return Outcome::ok(false);
  }

  if (auto ec = store::write_file_atomic(version_path(*folder, now_ms), content, /*durable=*/false)) return fail_io(ec);

  ids = version_ids(*folder);
  // Adding to i avoids subtracting from a size below 50, which would wrap. With 52 ids, i = 0 and
  // 1 go, the two oldest; with 50 or fewer, none.
  for (size_t i = 0; i + kVersionsKept < ids.size(); ++i) {
    std::error_code ignored;
    // A failed removal does not fail the call, since the new version is already stored; the next
    // prune lists that file again.
    fs::remove(version_path(*folder, ids[i]), ignored);
  }
  return Outcome::ok(true);
}

Outcome list_history(const fs::path& history_dir, std::string_view rel) {
  auto folder = history_folder(history_dir, rel);
  if (!folder) return fail_invalid_path(rel);
  auto ids = version_ids(*folder);
  json out = json::array();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) out.push_back(*it);
  return Outcome::ok(std::move(out));
}

Outcome read_history(const fs::path& history_dir, std::string_view rel, std::uint64_t id) {
  auto folder = history_folder(history_dir, rel);
  if (!folder) return fail_invalid_path(rel);
  std::string text;
  if (auto ec = store::read_file(version_path(*folder, id), text)) return fail_io(ec);
  // snapshot stores its bytes unchecked, so the encoding is tested here.
  if (!is_valid_utf8(text)) return Outcome::fail(std::string(kInvalidUtf8));
  return Outcome::ok(std::move(text));
}

}  // namespace tavlo::history
