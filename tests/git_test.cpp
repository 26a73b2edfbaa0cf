// Git sync against the real `git`: setting up, the answers, the remote and
// branch checks, time limits and running Git itself.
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
#include "git_support.hpp"

namespace tavlo::test {
namespace {

using git::RunState;
using namespace std::chrono_literals;

// The first sync goes through the host's command call and the second straight to git_sync, so both
// ways in must give the same JSON answer. The later timestamp on the second run would show up in a
// new commit subject if an idle sync committed anything.
TEST_F(GitSync, FirstSyncSetsUpTheRepositoryAndAnIdleSyncCommitsNothing) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "inbox" / "a.md", "# A\n");
  // make_remote runs its own git init through the logging wrapper, so the log is emptied to leave
  // only what the sync runs.
  clear_calls();

  auto r = th.call("git_sync", {{"remote", remote.string()}, {"branch", "main"}, {"stamp", kStamp}});
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), result("ok", "Synced"));

  // Copied before the checks below, because g() also runs the wrapper and would add its own lines
  // to the log.
  auto first = calls();
  // The wrapper logs the arguments joined by single spaces and contains() compares whole lines, so
  // these checks fix the exact command, with no further options before or after.
  EXPECT_TRUE(contains(first, "init -b main"));
  EXPECT_TRUE(contains(first, "remote add origin " + remote.string()));
  EXPECT_TRUE(contains(first, "fetch origin main"));
  EXPECT_FALSE(contains(first, "rebase origin/main")) << "the remote branch did not exist yet";
  EXPECT_EQ(read(th.root() / ".gitignore"), kGitignore);
  // The lines take 8 + 10 + 12 + 10 + 6 + 4 = 50 bytes. Checking the number as well catches an
  // accidental change to the shared constant, which the comparison above would let through.
  EXPECT_EQ(fs::file_size(th.root() / ".gitignore"), 50u);
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_EQ(g(th.root(), {"config", "user.email"}), "tavlo@localhost");
  EXPECT_EQ(g(th.root(), {"config", "user.name"}), "TAVLO");
  EXPECT_EQ(g(th.root(), {"remote", "get-url", "origin"}), remote.string());
  EXPECT_EQ(g(th.root(), {"log", "-1", "--format=%s"}), "TAVLO sync " + kStamp);
  // The upstream exists only because the push used -u.
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "main@{upstream}"}), "origin/main");
  std::string head = g(th.root(), {"rev-parse", "HEAD"});
  EXPECT_EQ(g(remote, {"rev-parse", "refs/heads/main"}), head);
  EXPECT_EQ(g(remote, {"ls-tree", "-r", "--name-only", "main"}), ".gitignore\ninbox/a.md");

  clear_calls();
  EXPECT_EQ(sync(th.root(), remote, "main", "2025-03-04 09:20"), result("ok", "Synced"));
  auto second = calls();
  // rfind with position 0 matches at the start of the string only, so this finds the commit
  // subcommand and not the word in a later argument.
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](auto& c) { return c.rfind("commit", 0) == 0; }));
  EXPECT_TRUE(contains(second, "fetch origin main"));
  EXPECT_TRUE(contains(second, "rebase origin/main"));
  EXPECT_TRUE(contains(second, "push -u origin main"));
  EXPECT_EQ(g(th.root(), {"rev-parse", "HEAD"}), head);
}

TEST_F(GitSync, BringsInTheRemoteBranchAndPushesOnTopOfIt) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  // Cloned while the remote is still empty, so the commit pushed from here is a root commit. The
  // notes folder is not a repository yet either, which means the two histories share no ancestor
  // when the sync brings them together.
  fs::path other = clone_other(remote);
  write(other / "shared" / "welcome.md", "from the other computer\n");
  commit_and_push(other, "theirs");
  write(th.root() / "inbox" / "mine.md", "mine\n");

  EXPECT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  EXPECT_EQ(read(th.root() / "shared" / "welcome.md"), "from the other computer\n");
  // Git lists the newest commit first. Exactly two subjects means the local commit was replayed on
  // top of the remote one, without a merge commit.
  EXPECT_EQ(g(remote, {"log", "--format=%s", "main"}), "TAVLO sync " + kStamp + "\ntheirs");
  EXPECT_EQ(g(remote, {"rev-parse", "main"}), g(th.root(), {"rev-parse", "HEAD"}));
}

TEST_F(GitSync, OneConflictKeepsTheLocalTextAndSavesTheOtherAsACopy) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "work" / "plan.md", "# Plan\nfirst draft\n");
  write(th.root() / "inbox" / "other.md", "other v1\n");
  // This sync gives both computers a common base version. Without it the later edits would not be
  // two changes to the same text, so a failure here ends the test.
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));

  fs::path other = clone_other(remote);
  write(other / "work" / "plan.md", "# Plan\nremote edit\n");
  // Changed on the remote side only, so it must merge without being reported as a conflict.
  write(other / "inbox" / "other.md", "other v2 from remote\n");
  commit_and_push(other, "theirs");
  write(th.root() / "work" / "plan.md", "# Plan\nlocal edit\n");

  EXPECT_EQ(sync(th.root(), remote, "main", "2025-03-04 10:00"),
            result("conflict", conflict_message(1), {"work/plan.md"}));
  // Written out in full because conflict_message also builds the expected value above, and a
  // mistake in the helper's wording or singular form would otherwise go unnoticed.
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
  // An empty status also shows that the conflict copy was committed rather than left as an
  // untracked file.
  EXPECT_EQ(g(th.root(), {"status", "--porcelain"}), "");

  // With --ff-only the pull succeeds only if the pushed history still contains the other
  // computer's commit. It therefore proves that the sync added to the remote branch and did not
  // rewrite it.
  g(other, {"pull", "-q", "--ff-only", "origin", "main"});
  EXPECT_EQ(read(other / "work" / "plan.md"), "# Plan\nlocal edit\n");
  EXPECT_EQ(read(other / "work" / "plan (conflict).md"), "# Plan\nremote edit\n");
  EXPECT_EQ(files_with_markers(th.root()), std::vector<std::string>{});
  EXPECT_EQ(files_with_markers(other), std::vector<std::string>{});
}

// By default Git prints non-ASCII paths quoted with octal escapes, so the Arabic name must come
// back in the answer as its real UTF-8 bytes. README comes first in the list, as 'R' sorts before
// 'n' in byte order.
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
  // A name without an extension still gets .md on its copy, so README becomes "README
  // (conflict).md".
  EXPECT_EQ(read(th.root() / "README (conflict).md"), "theirs 2\n");
  EXPECT_EQ(files_with_markers(th.root()), std::vector<std::string>{});
}

// The usual copy name is already taken by a link to a file outside the notes. Opening that name
// for writing would follow the link and overwrite the outside file, so the copy has to move on to
// the next free name, "plan (conflict 2).md".
TEST_F(GitSync, AConflictCopyNeverWritesThroughALinkStandingAtItsName) {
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
  EXPECT_TRUE(fs::is_symlink(th.root() / "work" / "plan (conflict).md")) << "the user's link stays";
  EXPECT_EQ(read(th.root() / "work" / "plan (conflict 2).md"), "theirs\n");
}

TEST_F(GitSync, WithoutGitOnThePathNothingRuns) {
  TestHost th(tmp_.path());
  fs::create_directories(tmp_ / "empty");
  // PATH holds one empty directory, so neither the wrapper nor the real Git can be found.
  env_.set("PATH", (tmp_ / "empty").string());

  auto avail = th.call("git_available");
  ASSERT_TRUE(avail.is_ok()) << avail.error();
  EXPECT_EQ(avail.value(), json(false));
  EXPECT_EQ(sync(th.root(), tmp_ / "remote.git"), result("nogit", "Git isn't installed."));
  EXPECT_FALSE(fs::exists(th.root() / ".git"));

  // A program that could not be started is reported through the state and the system's error text,
  // which keeps it apart from a Git that ran and failed.
  auto run = git::run_git(th.root(), {"status"});
  EXPECT_EQ(run.state, RunState::NotStarted);
  EXPECT_EQ(run.text, "No such file or directory (os error 2)");

  // The same host must now answer true, so availability has to be looked up on each call and not
  // remembered. Setting PATH repeatedly is fine: ScopedEnv restores in reverse order and ends with
  // the oldest value.
  env_.set("PATH", (tmp_ / "bin").string() + ":" + orig_path_);
  EXPECT_EQ(th.call("git_available").value(), json(true));
}

TEST_F(GitSync, BranchNames) {
  struct Case {
    std::string given;
    std::string used;  // empty: refused
  };
  // Outer spaces are trimmed before the check, so " dev " becomes "dev", and a blank name falls
  // back to main. Inner spaces, non-ASCII letters, a semicolon and a leading dash are refused; Git
  // would read the dash as the start of an option.
  const std::vector<Case> cases = {
      {"a b", ""},        {"caf\xc3\xa9", ""}, {"-x", ""}, {"--upload-pack=x", ""}, {"main;rm", ""},
      {"", "main"},       {"   ", "main"},     {" dev ", "dev"}, {"feature/x-1.2", "feature/x-1.2"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("branch \"" + c.given + "\"");
    // Each case gets its own notes folder and remote, such as case0 with remote0.git, so no
    // repository from an earlier case can affect the next. The counter moves on in the following
    // line, after both names have used it.
    fs::path root = tmp_ / ("case" + std::to_string(i)) / "TAVLO";
    fs::path remote = make_remote("remote" + std::to_string(i++) + ".git");
    write(root / "a.md", "a\n");
    clear_calls();
    auto r = sync(root, remote, c.given);
    if (c.used.empty()) {
      EXPECT_EQ(r, result("error", kBadBranch));
      // The whole log is compared, so a refused name must be caught after the version check and
      // before any command that touches the folder.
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
  // The blank entries show that whitespace counts as no remote, and "  -x" that trimming comes
  // before the test for a leading dash. As an option, --upload-pack would name a program for Git
  // to run.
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

TEST_F(GitSync, ADetachedHeadIsLeftDetachedAndNothingIsCommittedOnIt) {
  TestHost th(tmp_.path());
  fs::path remote = make_remote();
  write(th.root() / "a.md", "a\n");
  ASSERT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  std::string head = g(th.root(), {"rev-parse", "HEAD"});
  g(th.root(), {"checkout", "-q", "--detach"});
  write(th.root() / "b.md", "b\n");
  // Drops the test's own checkout from the log, since the check below expects no checkout at all.
  clear_calls();

  // Commits there would never be pushed, so the sync cannot answer "Synced".
  EXPECT_EQ(sync(th.root(), remote),
            result("error", "Couldn't sync: the notes repository is not on a branch (detached HEAD)."));
  // For a detached HEAD, rev-parse --abbrev-ref prints the word HEAD instead of a branch name.
  EXPECT_EQ(g(th.root(), {"rev-parse", "--abbrev-ref", "HEAD"}), "HEAD");
  EXPECT_EQ(g(th.root(), {"rev-parse", "HEAD"}), head);
  auto c = calls();
  EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](auto& s) {
    return s.rfind("checkout", 0) == 0 || s.rfind("commit", 0) == 0 || s.rfind("push", 0) == 0;
  }));
  EXPECT_EQ(read(th.root() / "b.md"), "b\n");
}

// Everything the first sync would set up is already here with different values, so a step that
// overwrites instead of checking first would change one of them.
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
  // The log now also holds the reads made by g() above. They cannot trip these checks, because
  // "config user.email" is not the same line as the one that sets a value.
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

  // Nothing changed in the notes since the first sync, so there is nothing new to commit. The
  // branch must still be pushed, or the new remote would stay empty.
  EXPECT_EQ(sync(th.root(), remote), result("ok", "Synced"));
  EXPECT_EQ(g(th.root(), {"remote", "get-url", "origin"}), remote.string());
  EXPECT_EQ(g(remote, {"rev-parse", "refs/heads/main"}), g(th.root(), {"rev-parse", "HEAD"}));
}

TEST_F(GitSync, AFailedFetchAnswersTheSummaryOfGitsOutput) {
  TestHost th(tmp_.path());
  write(th.root() / "a.md", "a\n");
  fs::path missing = tmp_ / "missing.git";

  // A missing repository is an error, unlike a missing branch on an existing remote, which the
  // first sync accepts.
  auto r = sync(th.root(), missing);
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["message"], "fatal: '" + missing.string() + "' does not appear to be a git repository");
  EXPECT_EQ(r["conflicts"], json::array());
  // The commit is made before the fetch, so work is recorded locally even when the remote cannot
  // be reached.
  EXPECT_EQ(g(th.root(), {"log", "--format=%s"}), "TAVLO sync " + kStamp) << "the local commit stays";
}

// A `git` that answers its version and then hangs, with a child of its own
// holding the output pipes; the child's pid is written to `pid_file`.
void write_hanging_git(const fs::path& dir, const fs::path& pid_file) {
  // Answering --version lets the sync get past its check and hang on a later call. The background
  // sleep inherits both output streams, so stopping only the script would leave the pipes open and
  // a reader waiting for their end.
  write_script(dir / "git", "#!/bin/sh\n"
                            "if [ \"$1\" = --version ]; then echo 'git version 2.0.0'; exit 0; fi\n"
                            "sleep 300 &\n"
                            "echo $! > '" + pid_file.string() + "'\n"
                            "wait\n");
}

// Reads the process state from Linux's /proc. In "1234 (sleep) Z 1" the last ')' is at index 11
// and the state at 13, hence close + 2. The search runs from the end because a program name may
// itself contain ')'. A zombie (Z) counts as gone: it has stopped and only waits for its parent to
// collect it.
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
  // The limit of one second is passed for this call alone, so the shared limit is left as it was.
  auto r = git::git_sync(th.root(), (tmp_ / "remote.git").string(), "main", kStamp, {}, 1s);
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), result("error", kTooLong));
  // Well short of the 300 s the fake would hang for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);

  pid_t child = std::stoi(read(pid_file));
  // Polls for up to 100 × 50 ms = 5 s, as a killed process can take a moment to disappear.
  for (int i = 0; i < 100 && !process_gone(child); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(process_gone(child)) << "the hanging Git's child was left running";
}

TEST_F(GitSync, ASlowFetchDoesNotDelayAWriteSentAfterIt) {
  TestHost th(tmp_.path());
  // Every Git call but the fetch is the real one: the steps on the notes are quick.
  write_script(tmp_ / "slow" / "git", "#!/bin/sh\n"
                                      "if [ \"$1\" = fetch ]; then sleep 300 & wait; fi\n"
                                      "exec '" + real_git_.string() + "' \"$@\"\n");
  env_.set("PATH", (tmp_ / "slow").string() + ":" + orig_path_);
  // The command's arguments carry no limit, so the shared one is shortened; TearDown puts it back.
  // It must be long enough for the write to finish while the fetch is still sleeping, and it also
  // bounds how long the test runs.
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
  // A wait of zero only asks whether the sync is done. Had the write been queued behind it, the
  // sync would have finished before writing.get() returned.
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
  // Set to 1 here so that prompt=0 in the output proves run_git overrides an inherited value.
  env_.set("GIT_TERMINAL_PROMPT", "1");

  // A shell would split the first argument, expand the second and cut the third at the semicolon.
  // Each must come back whole inside its own brackets.
  auto r = git::run_git(dir, {"a b", "*", "$HOME;x"});
  ASSERT_EQ(r.state, RunState::Ran) << r.text;
  EXPECT_FALSE(r.success);
  // Standard output comes first in the text although the script fills standard error before it.
  // The lone byte 0xFF is not valid UTF-8 and turns into the three-byte replacement character, and
  // the blanks and newline at the end of standard error are trimmed. The path is made canonical to
  // match pwd -P, which resolves links.
  std::string expected = fs::canonical(dir).string() + "\nprompt=0\nstdin=empty\narg=[a b]\narg=[*]\narg=[$HOME;x]\n" +
                         std::string(200000, 'o') + "\xEF\xBF\xBD" + std::string(200000, 'e');
  EXPECT_EQ(r.text.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 400,000 characters.
  EXPECT_TRUE(r.text == expected) << "captured text differs";
  EXPECT_EQ(r.out_bytes.back(), '\xff') << "raw output keeps its bytes";
}

// The first line mentioning an error or a fatal problem wins, in upper or lower case, even inside
// a word such as "errors". Without one, the first line is used, even if it is empty: "\nsecond"
// gives "". Surrounding spaces and carriage returns are removed.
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
