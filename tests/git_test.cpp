// Git sync against the real `git`: local bare repositories as remotes and a
// second clone as the other computer. Every test gets its own HOME and no
// global or system Git configuration, and every Git call is logged by a small
// wrapper on PATH so tests can tell which commands a sync ran.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/executor.hpp"
#include "git/git.hpp"
#include "support.hpp"

namespace tavlo::test {
namespace {

using git::RunState;
using namespace std::chrono_literals;

const std::string kStamp = "2025-03-04 09:15";
const std::string kGitignore = "# TAVLO\nThumbs.db\ndesktop.ini\n.DS_Store\n*.tmp\n~$*\n";
const std::string kNoRemote = "Add the repository URL in Settings > Sync.";
const std::string kBadBranch = "Invalid branch name.";
const std::string kTooLong = "Git took too long and was stopped.";

std::string conflict_message(int n) {
  return std::to_string(n) + (n == 1 ? " note" : " notes") +
         " changed in two places. Both versions are kept: the other one is saved as \"(conflict)\".";
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

fs::path find_on_path(const std::string& prog) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string dir;
  while (std::getline(path, dir, ':')) {
    fs::path p = fs::path(dir) / prog;
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

void write_script(const fs::path& p, const std::string& text) {
  write(p, text);
  fs::permissions(p, fs::perms::owner_all);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Files under `dir` (the .git folder left out) whose text holds a merge marker.
std::vector<std::string> files_with_markers(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && read(it->path()).find("<<<<<<<") != std::string::npos) {
      out.push_back(it->path().string());
    }
  }
  return out;
}

class GitSync : public ::testing::Test {
 protected:
  void SetUp() override {
    real_git_ = find_on_path("git");
    ASSERT_FALSE(real_git_.empty()) << "git is needed for these tests";
    fs::create_directories(tmp_ / "home");
    env_.set("HOME", (tmp_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (tmp_ / "home" / ".config").string());
    env_.set("GIT_CONFIG_GLOBAL", "/dev/null");
    env_.set("GIT_CONFIG_SYSTEM", "/dev/null");
    env_.set("GIT_CONFIG_NOSYSTEM", "1");
    // Run from inside a Git hook, these would point every call at another repository.
    for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                          "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_AUTHOR_NAME",
                          "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"}) {
      env_.set(v, std::nullopt);
    }
    log_ = tmp_ / "git-calls.log";
    write_script(tmp_ / "bin" / "git",
                 "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log_.string() + "'\nexec '" + real_git_.string() +
                     "' \"$@\"\n");
    orig_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    env_.set("PATH", (tmp_ / "bin").string() + ":" + orig_path_);
  }
  void TearDown() override { git::set_sync_time_limit(saved_limit_); }

  // Runs git in `dir` and expects it to succeed; answers its text.
  std::string g(const fs::path& dir, const std::vector<std::string>& args) {
    auto r = git::run_git(dir, args);
    EXPECT_TRUE(r.state == RunState::Ran && r.success) << "git failed: " << args.front() << ": " << r.text;
    return r.text;
  }

  fs::path make_remote(const std::string& name = "remote.git") {
    fs::path p = tmp_ / name;
    g(tmp_.path(), {"init", "-q", "--bare", "-b", "main", p.string()});
    return p;
  }

  // The other computer: a clone with an identity of its own.
  fs::path clone_other(const fs::path& remote, const std::string& name = "other") {
    fs::path p = tmp_ / name;
    g(tmp_.path(), {"clone", "-q", remote.string(), p.string()});
    g(p, {"config", "user.email", "other@example.org"});
    g(p, {"config", "user.name", "Other"});
    return p;
  }

  void commit_and_push(const fs::path& repo, const std::string& message) {
    g(repo, {"add", "-A"});
    g(repo, {"commit", "-q", "-m", message});
    g(repo, {"push", "-q", "origin", "main"});
  }

  json sync(const fs::path& root, const fs::path& remote, const std::string& branch = "main",
            const std::string& stamp = kStamp) {
    auto r = git::git_sync(root, remote.string(), branch, stamp);
    EXPECT_TRUE(r.is_ok()) << r.error();
    return r.is_ok() ? r.value() : json();
  }

  std::vector<std::string> calls() const { return lines_of(read(log_)); }
  void clear_calls() const { write(log_, ""); }

  TempDir tmp_;
  ScopedEnv env_;
  fs::path real_git_;
  fs::path log_;
  std::string orig_path_;
  git::milliseconds saved_limit_ = git::sync_time_limit();
};

json result(const std::string& status, const std::string& message, json conflicts = json::array()) {
  return {{"status", status}, {"message", message}, {"conflicts", std::move(conflicts)}};
}

TEST_F(GitSync, FirstSyncSetsUpTheRepositoryAndAnIdleSyncCommitsNothing) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "inbox" / "a.md", "# A\n");
  clear_calls();

  auto r = th.call("git_sync", {{"remote", remote.string()}, {"branch", "main"}, {"stamp", kStamp}});
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), result("ok", "Synced"));

  auto first = calls();
  EXPECT_TRUE(contains(first, "init -b main"));
  EXPECT_TRUE(contains(first, "remote add origin " + remote.string()));
  EXPECT_TRUE(contains(first, "fetch origin main"));
  EXPECT_FALSE(contains(first, "rebase origin/main")) << "the remote branch did not exist yet";
  EXPECT_EQ(read(th.root() / ".gitignore"), kGitignore);
  EXPECT_EQ(fs::file_size(th.root() / ".gitignore"), 50u);
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_EQ(g(th.root(), {"config", "user.email"}), "tavlo@localhost");
  EXPECT_EQ(g(th.root(), {"config", "user.name"}), "TAVLO");
  EXPECT_EQ(g(th.root(), {"remote", "get-url", "origin"}), remote.string());
  EXPECT_EQ(g(th.root(), {"log", "-1", "--format=%s"}), "TAVLO sync " + kStamp);
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "main@{upstream}"}), "origin/main");
  std::string head = g(th.root(), {"rev-parse", "HEAD"});
  EXPECT_EQ(g(remote, {"rev-parse", "refs/heads/main"}), head);
  EXPECT_EQ(g(remote, {"ls-tree", "-r", "--name-only", "main"}), ".gitignore\ninbox/a.md");

  clear_calls();
  EXPECT_EQ(sync(th.root(), remote, "main", "2025-03-04 09:20"), result("ok", "Synced"));
  auto second = calls();
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](auto& c) { return c.rfind("commit", 0) == 0; }));
  EXPECT_TRUE(contains(second, "fetch origin main"));
  EXPECT_TRUE(contains(second, "rebase origin/main"));
  EXPECT_TRUE(contains(second, "push -u origin main"));
  EXPECT_EQ(g(th.root(), {"rev-parse", "HEAD"}), head);
}

TEST_F(GitSync, BringsInTheRemoteBranchAndPushesOnTopOfIt) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  fs::path other = clone_other(remote);
  write(other / "shared" / "welcome.md", "from the other computer\n");
  commit_and_push(other, "theirs");
  write(th.root() / "inbox" / "mine.md", "mine\n");

  EXPECT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  EXPECT_EQ(read(th.root() / "shared" / "welcome.md"), "from the other computer\n");
  EXPECT_EQ(g(remote, {"log", "--format=%s", "main"}), "TAVLO sync " + kStamp + "\ntheirs");
  EXPECT_EQ(g(remote, {"rev-parse", "main"}), g(th.root(), {"rev-parse", "HEAD"}));
}

TEST_F(GitSync, OneConflictKeepsTheLocalTextAndSavesTheOtherAsACopy) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "work" / "plan.md", "# Plan\nfirst draft\n");
  write(th.root() / "inbox" / "other.md", "other v1\n");
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));

  fs::path other = clone_other(remote);
  write(other / "work" / "plan.md", "# Plan\nremote edit\n");
  write(other / "inbox" / "other.md", "other v2 from remote\n");
  commit_and_push(other, "theirs");
  write(th.root() / "work" / "plan.md", "# Plan\nlocal edit\n");

  EXPECT_EQ(sync(th.root(), remote, "main", "2025-03-04 10:00"),
            result("conflict", conflict_message(1), {"work/plan.md"}));
  EXPECT_EQ(conflict_message(1),
            "1 note changed in two places. Both versions are kept: the other one is saved as \"(conflict)\".");
  EXPECT_EQ(read(th.root() / "work" / "plan.md"), "# Plan\nlocal edit\n");
  EXPECT_EQ(read(th.root() / "work" / "plan (conflict).md"), "# Plan\nremote edit\n");
  EXPECT_EQ(read(th.root() / "inbox" / "other.md"), "other v2 from remote\n") << "remote changes elsewhere merge in";
  EXPECT_TRUE(contains(lines_of(g(th.root(), {"log", "--format=%s"})), "TAVLO: keep both versions 2025-03-04 10:00"));
  // Nothing left halfway: no rebase or merge in progress, nothing uncommitted.
  EXPECT_FALSE(fs::exists(th.root() / ".git" / "rebase-merge"));
  EXPECT_FALSE(fs::exists(th.root() / ".git" / "rebase-apply"));
  EXPECT_FALSE(fs::exists(th.root() / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(g(th.root(), {"status", "--porcelain"}), "");

  g(other, {"pull", "-q", "--ff-only", "origin", "main"});
  EXPECT_EQ(read(other / "work" / "plan.md"), "# Plan\nlocal edit\n");
  EXPECT_EQ(read(other / "work" / "plan (conflict).md"), "# Plan\nremote edit\n");
  EXPECT_EQ(files_with_markers(th.root()), std::vector<std::string>{});
  EXPECT_EQ(files_with_markers(other), std::vector<std::string>{});
}

TEST_F(GitSync, TwoConflictsIncludingANonAsciiNameAndANameWithoutExtension) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  const std::string arabic = "\xd9\x85\xd9\x84\xd8\xa7\xd8\xad\xd8\xb8\xd8\xa9";  // a note name in Arabic
  write(th.root() / "notes" / (arabic + ".md"), "base\n");
  write(th.root() / "README", "base\n");
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));

  fs::path other = clone_other(remote);
  write(other / "notes" / (arabic + ".md"), "theirs 1\n");
  write(other / "README", "theirs 2\n");
  commit_and_push(other, "theirs");
  write(th.root() / "notes" / (arabic + ".md"), "mine 1\n");
  write(th.root() / "README", "mine 2\n");

  EXPECT_EQ(sync(th.root(), remote), result("conflict", conflict_message(2), {"README", "notes/" + arabic + ".md"}));
  EXPECT_EQ(read(th.root() / "notes" / (arabic + ".md")), "mine 1\n");
  EXPECT_EQ(read(th.root() / "notes" / (arabic + " (conflict).md")), "theirs 1\n");
  EXPECT_EQ(read(th.root() / "README"), "mine 2\n");
  EXPECT_EQ(read(th.root() / "README (conflict).md"), "theirs 2\n");
  EXPECT_EQ(files_with_markers(th.root()), std::vector<std::string>{});
}

TEST_F(GitSync, AConflictCopyReplacesALinkInsteadOfWritingThroughIt) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  fs::path outside = tmp_ / "outside.txt";
  write(outside, "outside\n");
  write(th.root() / "work" / "plan.md", "base\n");
  fs::create_symlink(outside, th.root() / "work" / "plan (conflict).md");
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));

  fs::path other = clone_other(remote);
  write(other / "work" / "plan.md", "theirs\n");
  commit_and_push(other, "theirs");
  write(th.root() / "work" / "plan.md", "mine\n");

  EXPECT_EQ(sync(th.root(), remote), result("conflict", conflict_message(1), {"work/plan.md"}));
  EXPECT_EQ(read(outside), "outside\n");
  EXPECT_FALSE(fs::is_symlink(th.root() / "work" / "plan (conflict).md"));
  EXPECT_EQ(read(th.root() / "work" / "plan (conflict).md"), "theirs\n");
}

TEST_F(GitSync, WithoutGitOnThePathNothingRuns) {
  TestHost th(tmp_.path());
  fs::create_directories(tmp_ / "empty");
  env_.set("PATH", (tmp_ / "empty").string());

  auto avail = th.call("git_available");
  ASSERT_TRUE(avail.is_ok()) << avail.error();
  EXPECT_EQ(avail.value(), json(false));
  EXPECT_EQ(sync(th.root(), tmp_ / "remote.git"), result("nogit", "Git isn't installed."));
  EXPECT_FALSE(fs::exists(th.root() / ".git"));

  auto run = git::run_git(th.root(), {"status"});
  EXPECT_EQ(run.state, RunState::NotStarted);
  EXPECT_EQ(run.text, "No such file or directory (os error 2)");

  env_.set("PATH", (tmp_ / "bin").string() + ":" + orig_path_);
  EXPECT_EQ(th.call("git_available").value(), json(true));
}

TEST_F(GitSync, BranchNames) {
  struct Case {
    std::string given;
    std::string used;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"a b", ""},        {"caf\xc3\xa9", ""}, {"-x", ""}, {"--upload-pack=x", ""}, {"main;rm", ""},
      {"", "main"},       {"   ", "main"},     {" dev ", "dev"}, {"feature/x-1.2", "feature/x-1.2"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("branch \"" + c.given + "\"");
    fs::path root = tmp_ / ("case" + std::to_string(i)) / "TAVLO";
    fs::path remote = make_remote("remote" + std::to_string(i++) + ".git");
    write(root / "a.md", "a\n");
    clear_calls();
    auto r = sync(root, remote, c.given);
    if (c.used.empty()) {
      EXPECT_EQ(r, result("error", kBadBranch));
      EXPECT_EQ(calls(), std::vector<std::string>{"--version"});
      EXPECT_FALSE(fs::exists(root / ".git"));
    } else {
      EXPECT_EQ(r, result("ok", "Synced"));
      EXPECT_EQ(g(root, {"rev-parse", "--abbrev-ref", "HEAD"}), c.used);
      EXPECT_EQ(g(remote, {"rev-parse", "refs/heads/" + c.used}), g(root, {"rev-parse", "HEAD"}));
    }
  }
}

TEST_F(GitSync, RefusedRemotesRunNothingButTheVersionCheck) {
  TestHost th(tmp_.path());
  for (std::string remote : {"", "   ", "\t\n", "--upload-pack=touch x", "-x", "  -x"}) {
    SCOPED_TRACE("remote \"" + remote + "\"");
    clear_calls();
    auto r = th.call("git_sync", {{"remote", remote}, {"branch", "main"}, {"stamp", kStamp}});
    ASSERT_TRUE(r.is_ok()) << r.error();
    EXPECT_EQ(r.value(), result("error", kNoRemote));
    EXPECT_EQ(calls(), std::vector<std::string>{"--version"});
    EXPECT_FALSE(fs::exists(th.root() / ".git"));
  }
}

TEST_F(GitSync, ADetachedHeadIsLeftDetached) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "a.md", "a\n");
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  g(th.root(), {"checkout", "-q", "--detach"});
  write(th.root() / "b.md", "b\n");
  clear_calls();

  EXPECT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "HEAD");
  auto c = calls();
  EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](auto& s) { return s.rfind("checkout", 0) == 0; }));
  EXPECT_EQ(g(th.root(), {"log", "-1", "--format=%s"}), "TAVLO sync " + kStamp);
}

TEST_F(GitSync, AnExistingSetupIsLeftAlone) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  g(th.root(), {"init", "-q", "-b", "main"});
  g(th.root(), {"config", "user.email", "me@example.org"});
  g(th.root(), {"config", "user.name", "Me"});
  g(th.root(), {"remote", "add", "origin", remote.string()});
  write(th.root() / ".gitignore", "custom\n");
  write(th.root() / "a.md", "a\n");
  clear_calls();

  // The remote as typed, with spaces around it, is the same URL.
  EXPECT_EQ(sync(th.root(), "  " + remote.string() + "  "), result("ok", "Synced"));
  EXPECT_EQ(read(th.root() / ".gitignore"), "custom\n");
  EXPECT_EQ(g(th.root(), {"config", "user.email"}), "me@example.org");
  EXPECT_EQ(g(th.root(), {"config", "user.name"}), "Me");
  EXPECT_EQ(g(th.root(), {"log", "-1", "--format=%ae"}), "me@example.org");
  EXPECT_EQ(g(th.root(), {"remote", "get-url", "origin"}), remote.string());
  auto c = calls();
  EXPECT_FALSE(contains(c, "init -b main"));
  EXPECT_FALSE(contains(c, "config user.email tavlo@localhost"));
  EXPECT_FALSE(contains(c, "config user.name TAVLO"));
  EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](auto& s) { return s.rfind("remote set-url", 0) == 0; }));
}

TEST_F(GitSync, AChangedRemoteUrlRepointsOrigin) {
  TestHost th(tmp_.path());
  fs::path old_remote = make_remote("old.git");
  fs::path remote = make_remote();
  write(th.root() / "a.md", "a\n");
  ASSERT_EQ(sync(th.root(), old_remote), result("ok", "Synced"));

  EXPECT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  EXPECT_EQ(g(th.root(), {"remote", "get-url", "origin"}), remote.string());
  EXPECT_EQ(g(remote, {"rev-parse", "refs/heads/main"}), g(th.root(), {"rev-parse", "HEAD"}));
}

TEST_F(GitSync, AFailedFetchAnswersTheSummaryOfGitsOutput) {
  TestHost th(tmp_.path());
  write(th.root() / "a.md", "a\n");
  fs::path missing = tmp_ / "missing.git";

  auto r = sync(th.root(), missing);
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["message"], "fatal: '" + missing.string() + "' does not appear to be a git repository");
  EXPECT_EQ(r["conflicts"], json::array());
  EXPECT_EQ(g(th.root(), {"log", "--format=%s"}), "TAVLO sync " + kStamp) << "the local commit stays";
}

// A `git` that answers its version and then hangs, with a child of its own
// holding the output pipes; the child's pid is written to `pid_file`.
void write_hanging_git(const fs::path& dir, const fs::path& pid_file) {
  write_script(dir / "git", "#!/bin/sh\n"
                            "if [ \"$1\" = --version ]; then echo 'git version 2.0.0'; exit 0; fi\n"
                            "sleep 300 &\n"
                            "echo $! > '" + pid_file.string() + "'\n"
                            "wait\n");
}

bool process_gone(pid_t pid) {
  std::string stat = read("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(GitSync, AHangingGitIsStoppedWithItsChildren) {
  TestHost th(tmp_.path());
  fs::path pid_file = tmp_ / "child.pid";
  write_hanging_git(tmp_ / "hang", pid_file);
  env_.set("PATH", (tmp_ / "hang").string() + ":" + orig_path_);

  auto start = std::chrono::steady_clock::now();
  auto r = git::git_sync(th.root(), (tmp_ / "remote.git").string(), "main", kStamp, 1s);
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), result("error", kTooLong));
  // Well short of the 300 s the fake would hang for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);

  pid_t child = std::stoi(read(pid_file));
  for (int i = 0; i < 100 && !process_gone(child); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(process_gone(child)) << "the hanging Git's child was left running";
}

TEST_F(GitSync, ASlowSyncDoesNotDelayAWriteSentAfterIt) {
  TestHost th(tmp_.path());
  write_hanging_git(tmp_ / "hang", tmp_ / "child.pid");
  env_.set("PATH", (tmp_ / "hang").string() + ":" + orig_path_);
  git::set_sync_time_limit(3s);
  Executor executor(th.host);

  Call sync_call;
  sync_call.command = "git_sync";
  sync_call.args = {{"remote", (tmp_ / "remote.git").string()}, {"branch", "main"}, {"stamp", kStamp}};
  Call write_call;
  write_call.command = "write_file";
  write_call.args = {{"rel", "inbox/a.md"}, {"content", "written meanwhile"}};
  auto syncing = executor.submit(sync_call);
  auto writing = executor.submit(write_call);

  auto w = writing.get();
  ASSERT_TRUE(w.is_ok()) << w.error();
  EXPECT_EQ(syncing.wait_for(0s), std::future_status::timeout) << "the write waited for the sync";
  EXPECT_EQ(read(th.root() / "inbox" / "a.md"), "written meanwhile");
  auto s = syncing.get();
  ASSERT_TRUE(s.is_ok()) << s.error();
  EXPECT_EQ(s.value(), result("error", kTooLong));
}

TEST_F(GitSync, RunGitCapturesBothStreamsWithoutAShell) {
  fs::path dir = tmp_ / "work dir";
  fs::create_directories(dir);
  // More than a pipe holds on each stream, standard error first: reading one
  // stream to its end before the other would never finish.
  write_script(tmp_ / "fake" / "git",
               "#!/bin/sh\n"
               "pwd -P\n"
               "echo \"prompt=$GIT_TERMINAL_PROMPT\"\n"
               "if read -r line; then echo \"stdin=$line\"; else echo stdin=empty; fi\n"
               "for a in \"$@\"; do echo \"arg=[$a]\"; done\n"
               "head -c 200000 /dev/zero | tr '\\000' e >&2\n"
               "head -c 200000 /dev/zero | tr '\\000' o\n"
               "printf '\\377'\n"
               "printf '  \\n' >&2\n"
               "exit 3\n");
  env_.set("PATH", (tmp_ / "fake").string() + ":" + orig_path_);
  env_.set("GIT_TERMINAL_PROMPT", "1");

  auto r = git::run_git(dir, {"a b", "*", "$HOME;x"});
  ASSERT_EQ(r.state, RunState::Ran) << r.text;
  EXPECT_FALSE(r.success);
  std::string expected = fs::canonical(dir).string() + "\nprompt=0\nstdin=empty\narg=[a b]\narg=[*]\narg=[$HOME;x]\n" +
                         std::string(200000, 'o') + "\xEF\xBF\xBD" + std::string(200000, 'e');
  EXPECT_EQ(r.text.size(), expected.size());
  EXPECT_TRUE(r.text == expected) << "captured text differs";
  EXPECT_EQ(r.out_bytes.back(), '\xff') << "raw output keeps its bytes";
}

TEST(GitOutput, Summary) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"hello\nworld", "hello"},
      {"  padded line  \r\nnext", "padded line"},
      {"To /r.git\n ! [rejected] main -> main (fetch first)\nerror: failed to push some refs to '/r.git'\nhint: x",
       "error: failed to push some refs to '/r.git'"},
      {"remote: counting\r\nfatal: couldn't find remote ref main\r\n", "fatal: couldn't find remote ref main"},
      {"warning: a\n  my errors here  \nfatal: later", "my errors here"},
      {"Fatal: upper case\nERROR: also", "Fatal: upper case"},
      {"\nsecond", ""},
  };
  for (const auto& [text, summary] : cases) {
    EXPECT_EQ(git::summarize_git_output(text), summary) << "for: " << text;
  }
}

}  // namespace
}  // namespace tavlo::test
