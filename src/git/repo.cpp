// Helpers shared by the steps of a sync.
#include "git/repo.hpp"

#include "bridge/errors.hpp"

namespace tavlo::git::detail {

// The result is a successful Outcome even when `status` is "error"; finish_interrupted_sync relies
// on this to read `message` from its value.
Outcome answer(std::string_view status, std::string_view message, const std::vector<std::string>& conflicts) {
  json c = json::array();
  // Paths are raw bytes and may not be valid UTF-8, which JSON text must be, so a listed name can
  // differ from the one on disk.
  for (const auto& p : conflicts) c.push_back(to_utf8_lossy(p));
  return Outcome::ok({{"status", status}, {"message", message}, {"conflicts", std::move(c)}});
}

fs::path Repo::git_dir() const {
  std::error_code ec;
  fs::path dot_git = root_ / ".git";
  auto st = fs::status(dot_git, ec);
  if (fs::is_directory(st)) return dot_git;
  if (!fs::exists(st)) return {};
  // A ".git" file points elsewhere; Git knows where.
  auto r = run({"rev-parse", "--absolute-git-dir"});
  // run_git has already trimmed the trailing newline, so the text can serve as a path.
  if (r.state != RunState::Ran || !r.success) return {};
  return fs::path(r.text);
}

std::optional<Outcome> Repo::stop(const GitRun& r, const std::vector<std::string>& conflicts) {
  // Only a Git that never started becomes a failed Outcome; a time-out still carries the conflicts
  // found so far.
  if (r.state == RunState::NotStarted) return Outcome::fail(r.text);
  if (r.state == RunState::TimedOut) return answer("error", kTooLong, conflicts);
  return std::nullopt;
}

std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    out.emplace_back(bytes.substr(start, end - start));
    // Stepping past the NUL means a final one adds no empty field: "a\0\0b\0" gives "a", "" and
    // "b".
    start = end + 1;
  }
  return out;
}

// Git names work-tree paths with '/' only (a '\\' or ':' is part of a name);
// refuse anything that would climb out all the same.
bool inside_work_tree(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Whole components are compared, so "a/../b" is refused while "a..b" passes.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool has_merge_markers(std::string_view text) {
  bool opened = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.starts_with("<<<<<<< ")) opened = true;
    // A closing marker counts only after an opening one, so a stray ">>>>>>> " line alone doesn't
    // make finish_unfinished drop the file's text.
    if (opened && line.starts_with(">>>>>>> ")) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tavlo::git::detail
