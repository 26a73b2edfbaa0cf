/*
 * Converts between the page's relative paths and host paths, working on the text alone without
 * looking at the disk. Incoming paths pass rel_is_safe before resolve_rel joins them part by part
 * to the base; to_rel goes the other way.
 */
#include "bridge/rel.hpp"

#include <cctype>
#include <string>
#include <vector>

#include "bridge/errors.hpp"

namespace tavlo {
namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Runs of separators count as one and empty parts are dropped: "a//b\" gives "a" and "b".
std::vector<std::string_view> components(std::string_view rel) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < rel.size()) {
    while (i < rel.size() && is_sep(rel[i])) ++i;
    size_t start = i;
    while (i < rel.size() && !is_sep(rel[i])) ++i;
    if (i > start) out.push_back(rel.substr(start, i - start));
  }
  return out;
}

}  // namespace

bool has_control_char(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool rel_is_safe(std::string_view rel) {
  if (rel.empty()) return true;
  if (has_control_char(rel)) return false;
  if (is_sep(rel[0])) return false;  // root, or the "\\server\share" prefix
  if (rel.size() >= 2 && rel[1] == ':' && std::isalpha(static_cast<unsigned char>(rel[0]))) {
    return false;  // drive letter
  }
  for (auto c : components(rel)) {
    // Only a whole ".." part is refused; a name such as "a..b" passes.
    if (c == "..") return false;
  }
  return true;
}

std::optional<fs::path> resolve_rel(const fs::path& base, std::string_view rel) {
  if (!rel_is_safe(rel)) return std::nullopt;
  fs::path out = base;
  for (auto c : components(rel)) {
    if (c == ".") continue;
    out /= std::string(c);
  }
  return out;
}

// With root "/n/" and path "/n/a/b.md", base becomes "/n" and the result is "a/b.md". "/nb/x"
// shares the prefix, but no '/' follows it, so it comes back whole.
std::string to_rel(const fs::path& root, const fs::path& path) {
  std::string_view base = root.native();
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  std::string_view full = path.native();
  std::string_view rest = full;
  if (full == base) {
    rest = {};
  } else if (full.size() > base.size() && full.substr(0, base.size()) == base &&
             (full[base.size()] == '/' || base == "/")) {
    rest = full.substr(base.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  }
  std::string text = to_utf8_lossy(rest);
  for (auto& ch : text) {
    if (ch == '\\') ch = '/';
  }
  return text;
}

}  // namespace tavlo
