// One call of git_sync: set up the repository, commit, fetch, bring in the
// other side, push.
#include <atomic>
#include <optional>

#include "bridge/errors.hpp"
#include "git/repo.hpp"
#include "store/store.hpp"

namespace tavlo::git {
namespace {

using detail::answer;
using detail::finish_unfinished;
using detail::integrate;
using detail::kTooLong;
using detail::Repo;

constexpr std::string_view kGitignore = "# TAVLO\nThumbs.db\ndesktop.ini\n.DS_Store\n*.tmp\n~$*\n";
// The host's own temporary files: ".<name>.tmp-<random>" (see write_file_atomic).
constexpr std::string_view kTempPattern = ".*.tmp-*";
// A local-only address: commits need one, and it must never reach a real person.
constexpr std::string_view kPlaceholderEmail = "tavlo@localhost";
constexpr std::string_view kNoGit = "Git isn't installed.";
constexpr std::string_view kBadBranch = "Invalid branch name.";
constexpr std::string_view kNoRemote = "Add the repository URL in Settings > Sync.";
constexpr std::string_view kDetached = "Couldn't sync: the notes repository is not on a branch (detached HEAD).";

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

std::string conflict_message(size_t n) {
  return std::to_string(n) + (n == 1 ? " note" : " notes") +
         " changed in two places. Both versions are kept: the other one is saved as \"(conflict)\".";
}

bool has_line(std::string_view text, std::string_view line) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (trim_space(text.substr(start, end - start)) == line) return true;
    start = end + 1;
  }
  return false;
}

// A crash leftover of the host's own temporary files must never be committed.
// The pattern goes to the repository's local exclude list rather than to the
// shared .gitignore, which stays exactly as it was written (peers rely on it).
void exclude_temporary_files(const Repo& repo) {
  fs::path dir = repo.git_dir();
  if (dir.empty()) return;
  fs::path file = dir / "info" / "exclude";
  std::string text;
  if (auto ec = store::read_file(file, text)) {
    if (ec != std::errc::no_such_file_or_directory) return;
    text.clear();
  }
  if (has_line(text, kTempPattern)) return;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string(kTempPattern) + "\n";
  if (store::make_dirs(file.parent_path())) return;
  (void)store::write_file_atomic(file, text, false);
}

class Sync {
 public:
  Sync(const fs::path& root, const Exclusive& exclusive, milliseconds limit)
      : repo_(root, limit), exclusive_(exclusive) {}

  Outcome sync(std::string_view remote_arg, std::string_view branch_arg, std::string_view stamp);

 private:
  GitRun run(const std::vector<std::string>& args) const { return repo_.run(args); }
  static std::optional<Outcome> stop(const GitRun& r, const std::vector<std::string>& conflicts = {}) {
    return Repo::stop(r, conflicts);
  }
  // Runs a step that touches the working tree while no note command runs.
  std::optional<Outcome> alone(const std::function<std::optional<Outcome>()>& step) const;

  std::optional<Outcome> prepare(const std::string& remote, const std::string& branch, const std::string& stamp) const;
  std::optional<Outcome> commit_local(const std::string& stamp) const;
  Outcome push(const std::string& branch, const std::vector<std::string>& conflicts) const;

  Repo repo_;
  const Exclusive& exclusive_;
};

std::optional<Outcome> Sync::alone(const std::function<std::optional<Outcome>()>& step) const {
  std::optional<Outcome> out;
  if (exclusive_) {
    exclusive_([&] { out = step(); });
  } else {
    out = step();
  }
  return out;
}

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

  if (auto s = alone([&] { return prepare(remote, branch, stamp); })) return *s;

  // Fetch: the network holds nothing, so saves go on meanwhile.
  auto fetch = run({"fetch", "origin", branch});
  if (auto s = stop(fetch)) return *s;
  if (!fetch.success) {
    // The remote has no such branch yet: this push creates it.
    if (fetch.text.find("couldn't find remote ref") != std::string::npos) return push(branch, {});
    return answer("error", summarize_git_output(fetch.text));
  }

  // Saves made during the fetch are committed before anything is merged, so
  // the merge never meets a changed working tree.
  std::vector<std::string> conflicts;
  if (auto s = alone([&]() -> std::optional<Outcome> {
        if (auto s = finish_unfinished(repo_)) return s;
        if (auto s = commit_local(stamp)) return s;
        return integrate(repo_, "origin/" + branch, stamp, conflicts);
      })) {
    return *s;
  }
  return push(branch, conflicts);
}

// Sets up the repository and commits local changes.
std::optional<Outcome> Sync::prepare(const std::string& remote, const std::string& branch,
                                     const std::string& stamp) const {
  // Repository.
  std::error_code ec;
  const fs::path& root = repo_.root();
  if (!fs::exists(fs::symlink_status(root / ".git", ec))) {
    auto init = run({"init", "-b", branch});
    if (auto s = stop(init)) return s;
    if (!init.success) return answer("error", init.text);
  }

  // A link pushed by a collaborator checks out as a small text file holding its
  // target, so nothing outside the notes root is reached through it.
  auto symlinks = run({"config", "core.symlinks"});
  if (auto s = stop(symlinks)) return s;
  if (symlinks.text != "false") {
    if (auto s = stop(run({"config", "core.symlinks", "false"}))) return s;
  }

  // Ignore list, written once. Any entry at that name, a dangling link too, counts as present.
  if (!fs::exists(fs::symlink_status(root / ".gitignore", ec))) {
    (void)store::write_file_atomic(root / ".gitignore", kGitignore);
  }
  exclude_temporary_files(repo_);

  // Identity, only where none is configured.
  auto email = run({"config", "user.email"});
  if (auto s = stop(email)) return s;
  if (email.text.empty()) {
    if (auto s = stop(run({"config", "user.email", std::string(kPlaceholderEmail)}))) return s;
    if (auto s = stop(run({"config", "user.name", "TAVLO"}))) return s;
  }

  // Remote URL.
  auto url = run({"remote", "get-url", "origin"});
  if (auto s = stop(url)) return s;
  if (url.success) {
    if (url.text != remote) {
      if (auto s = stop(run({"remote", "set-url", "origin", remote}))) return s;
    }
  } else {
    if (auto s = stop(run({"remote", "add", "origin", remote}))) return s;
  }

  // A sync that stopped halfway (the host was killed) is finished first.
  if (auto s = finish_unfinished(repo_)) return s;

  // Branch. A detached HEAD is left where it is, and nothing is committed on
  // it: the push sends the branch, so such commits would never leave.
  auto head = run({"rev-parse", "--abbrev-ref", "HEAD"});
  if (auto s = stop(head)) return s;
  if (head.success && head.text == "HEAD") return answer("error", kDetached);
  if (head.text != branch) {
    auto checkout = run({"checkout", "-B", branch});
    if (checkout.state == RunState::TimedOut) return answer("error", kTooLong);
  }

  return commit_local(stamp);
}

std::optional<Outcome> Sync::commit_local(const std::string& stamp) const {
  if (auto s = stop(run({"add", "-A"}))) return s;
  auto status = run({"status", "--porcelain"});
  if (auto s = stop(status)) return s;
  if (status.text.empty()) return std::nullopt;
  auto commit = run({"commit", "-m", "TAVLO sync " + stamp});
  if (auto s = stop(commit)) return s;
  if (!commit.success) return answer("error", commit.text);
  return std::nullopt;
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
                 std::string_view stamp, const Exclusive& exclusive, milliseconds limit) {
  return Sync(notes_root, exclusive, limit).sync(remote, branch, stamp);
}

}  // namespace tavlo::git
