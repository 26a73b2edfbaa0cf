// One call of git_sync: set up the repository, commit, fetch, rebase or keep
// both versions, push.
#include <atomic>
#include <optional>

#include "bridge/errors.hpp"
#include "git/git.hpp"
#include "store/store.hpp"

namespace tavlo::git {
namespace {

constexpr std::string_view kGitignore = "# TAVLO\nThumbs.db\ndesktop.ini\n.DS_Store\n*.tmp\n~$*\n";
// A local-only address: commits need one, and it must never reach a real person.
constexpr std::string_view kPlaceholderEmail = "tavlo@localhost";
constexpr std::string_view kNoGit = "Git isn't installed.";
constexpr std::string_view kBadBranch = "Invalid branch name.";
constexpr std::string_view kNoRemote = "Add the repository URL in Settings > Sync.";
constexpr std::string_view kTooLong = "Git took too long and was stopped.";

std::atomic<long long> g_sync_limit_ms{kDefaultTimeLimit.count()};

bool valid_branch_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '/';
}

// A leading '-' would reach fetch, push and checkout as an option.
bool valid_branch(std::string_view b) {
  if (b.front() == '-') return false;
  for (char c : b) {
    if (!valid_branch_char(c)) return false;
  }
  return true;
}

Outcome answer(std::string_view status, std::string_view message, const std::vector<std::string>& conflicts = {}) {
  json c = json::array();
  for (const auto& p : conflicts) c.push_back(to_utf8_lossy(p));
  return Outcome::ok({{"status", status}, {"message", message}, {"conflicts", std::move(c)}});
}

std::string conflict_message(size_t n) {
  return std::to_string(n) + (n == 1 ? " note" : " notes") +
         " changed in two places. Both versions are kept: the other one is saved as \"(conflict)\".";
}

// work/plan.md -> work/plan (conflict).md; a name without extension gets .md.
fs::path conflict_copy_path(const fs::path& note) {
  std::string ext = note.extension().string();
  ext = ext.empty() ? "md" : ext.substr(1);
  return note.parent_path() / (note.stem().string() + " (conflict)." + ext);
}

// Writes a conflict copy as a plain file. A link already standing at that name
// (it can arrive from the remote) is replaced, never written through, so remote
// text cannot land outside the notes root.
void write_conflict_copy(const fs::path& copy, std::string_view text) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(copy, ec))) fs::remove(copy, ec);
  (void)store::write_file_atomic(copy, text);
}

// Git names work-tree paths with '/' only (a '\\' or ':' is part of a name);
// refuse anything that would climb out all the same.
bool inside_work_tree(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// NUL-separated paths as Git writes them with -z: raw bytes, never quoted, so
// names outside ASCII come back exactly as they are on disk.
std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) out.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

class Sync {
 public:
  Sync(const fs::path& root, milliseconds limit) : root_(root), limit_(limit) {}

  GitRun run(const std::vector<std::string>& args) const { return run_git(root_, args, limit_); }

  // The answer that ends the sync when a Git process could not be started or
  // ran out of time; nullopt when it ran (whatever its exit code).
  static std::optional<Outcome> stop(const GitRun& r, const std::vector<std::string>& conflicts = {}) {
    if (r.state == RunState::NotStarted) return Outcome::fail(r.text);
    if (r.state == RunState::TimedOut) return answer("error", kTooLong, conflicts);
    return std::nullopt;
  }

  // Ends an interrupted rebase or merge so the repository is never left halfway.
  std::optional<Outcome> abort(std::string_view what, const std::vector<std::string>& conflicts) const {
    auto r = run({std::string(what), "--abort"});
    return stop(r, conflicts);
  }

  Outcome sync(std::string_view remote_arg, std::string_view branch_arg, std::string_view stamp);

 private:
  Outcome push(const std::string& branch, const std::vector<std::string>& conflicts) const;
  Outcome keep_both(const std::string& branch, const std::string& stamp) const;

  fs::path root_;
  milliseconds limit_;
};

Outcome Sync::sync(std::string_view remote_arg, std::string_view branch_arg, std::string_view stamp_arg) {
  const std::string stamp(stamp_arg);

  // Is there a Git at all?
  auto version = run({"--version"});
  if (version.state == RunState::TimedOut) return answer("error", kTooLong);
  if (version.state != RunState::Ran || !version.success) return answer("nogit", kNoGit);

  // Arguments.
  std::string branch(trim_space(branch_arg));
  if (branch.empty()) branch = "main";
  if (!valid_branch(branch)) return answer("error", kBadBranch);
  const std::string remote(trim_space(remote_arg));
  if (remote.empty() || remote.front() == '-') return answer("error", kNoRemote);

  // Repository.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root_ / ".git", ec))) {
    auto init = run({"init", "-b", branch});
    if (auto s = stop(init)) return *s;
    if (!init.success) return answer("error", init.text);
  }

  // Ignore list, written once. Any entry at that name, a dangling link too, counts as present.
  if (!fs::exists(fs::symlink_status(root_ / ".gitignore", ec))) {
    (void)store::write_file_atomic(root_ / ".gitignore", kGitignore);
  }

  // Identity, only where none is configured.
  auto email = run({"config", "user.email"});
  if (auto s = stop(email)) return *s;
  if (email.text.empty()) {
    if (auto s = stop(run({"config", "user.email", std::string(kPlaceholderEmail)}))) return *s;
    if (auto s = stop(run({"config", "user.name", "TAVLO"}))) return *s;
  }

  // Remote URL.
  auto url = run({"remote", "get-url", "origin"});
  if (auto s = stop(url)) return *s;
  if (url.success) {
    if (url.text != remote) {
      if (auto s = stop(run({"remote", "set-url", "origin", remote}))) return *s;
    }
  } else {
    if (auto s = stop(run({"remote", "add", "origin", remote}))) return *s;
  }

  // Branch; a detached HEAD is left where it is.
  auto head = run({"rev-parse", "--abbrev-ref", "HEAD"});
  if (auto s = stop(head)) return *s;
  if (head.text != branch && head.text != "HEAD") {
    auto checkout = run({"checkout", "-B", branch});
    if (checkout.state == RunState::TimedOut) return answer("error", kTooLong);
  }

  // Local changes.
  if (auto s = stop(run({"add", "-A"}))) return *s;
  auto status = run({"status", "--porcelain"});
  if (auto s = stop(status)) return *s;
  if (!status.text.empty()) {
    auto commit = run({"commit", "-m", "TAVLO sync " + stamp});
    if (auto s = stop(commit)) return *s;
    if (!commit.success) return answer("error", commit.text);
  }

  // Fetch.
  auto fetch = run({"fetch", "origin", branch});
  if (auto s = stop(fetch)) return *s;
  if (!fetch.success) {
    // The remote has no such branch yet: this push creates it.
    if (fetch.text.find("couldn't find remote ref") != std::string::npos) return push(branch, {});
    return answer("error", summarize_git_output(fetch.text));
  }

  // Rebase.
  auto rebase = run({"rebase", "origin/" + branch});
  if (rebase.state == RunState::TimedOut) {
    if (auto s = abort("rebase", {})) return *s;
    return answer("error", kTooLong);
  }
  if (auto s = stop(rebase)) return *s;
  if (rebase.success) return push(branch, {});

  // The same notes changed on both sides.
  return keep_both(branch, stamp);
}

Outcome Sync::keep_both(const std::string& branch, const std::string& stamp) const {
  auto diff = run({"diff", "--name-only", "-z", "--diff-filter=U"});
  if (auto s = stop(diff)) return *s;
  const std::vector<std::string> conflicts = split_nul(diff.out_bytes);

  if (auto s = abort("rebase", conflicts)) return *s;

  for (const auto& path : conflicts) {
    // "--" keeps the argument a revision whatever the note is called.
    auto theirs = run({"show", "origin/" + branch + ":" + path, "--"});
    if (auto s = stop(theirs, conflicts)) return *s;
    if (!theirs.success) continue;
    if (!inside_work_tree(path)) continue;
    write_conflict_copy(conflict_copy_path(root_ / path), theirs.text + "\n");
  }

  if (auto s = stop(run({"add", "-A"}), conflicts)) return *s;
  auto commit = run({"commit", "-m", "TAVLO: keep both versions " + stamp});
  if (commit.state == RunState::TimedOut) return answer("error", kTooLong, conflicts);

  // Where both sides changed the same lines, the local side wins; the other
  // side's text is in the conflict copy.
  auto merge = run({"merge", "-X", "ours", "--no-edit", "origin/" + branch});
  if (merge.state == RunState::TimedOut) {
    if (auto s = abort("merge", conflicts)) return *s;
    return answer("error", kTooLong, conflicts);
  }
  if (auto s = stop(merge, conflicts)) return *s;
  if (!merge.success) {
    if (auto s = abort("merge", conflicts)) return *s;
    return answer("error", "Couldn't merge: " + summarize_git_output(merge.text), conflicts);
  }
  return push(branch, conflicts);
}

Outcome Sync::push(const std::string& branch, const std::vector<std::string>& conflicts) const {
  auto push = run({"push", "-u", "origin", branch});
  if (auto s = stop(push, conflicts)) return *s;
  if (!push.success) return answer("error", summarize_git_output(push.text), conflicts);
  if (!conflicts.empty()) return answer("conflict", conflict_message(conflicts.size()), conflicts);
  return answer("ok", "Synced");
}

}  // namespace

std::string summarize_git_output(std::string_view text) {
  std::optional<std::string_view> first;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) first = line;
    if (line.find("fatal") != std::string_view::npos || line.find("error") != std::string_view::npos) {
      return std::string(trim_space(line));
    }
    if (last) break;
    start = end + 1;
  }
  return first ? std::string(trim_space(*first)) : std::string();
}

bool git_available() {
  // A local program answering its version: a short limit keeps a broken one from
  // holding the serial queue.
  auto r = run_git({}, {"--version"}, std::chrono::seconds(30));
  return r.state == RunState::Ran && r.success;
}

milliseconds sync_time_limit() { return milliseconds(g_sync_limit_ms.load()); }
void set_sync_time_limit(milliseconds limit) { g_sync_limit_ms.store(limit.count()); }

Outcome git_sync(const fs::path& notes_root, std::string_view remote, std::string_view branch,
                 std::string_view stamp, milliseconds limit) {
  return Sync(notes_root, limit).sync(remote, branch, stamp);
}

}  // namespace tavlo::git
