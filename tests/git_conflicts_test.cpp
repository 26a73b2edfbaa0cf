// Git sync keeps every version: both sides changing a note, delete against
// edit, exact copies, repeated rounds, saves made while a sync runs, syncs cut
// off halfway, links and temporary files from elsewhere.
#include <atomic>
#include <map>
#include <thread>

#include "bridge/executor.hpp"
#include "git_support.hpp"
#include "store/store.hpp"

namespace tavlo::test {
namespace {

using Files = std::map<std::string, std::optional<std::string>>;  // rel -> bytes; nullopt: absent

void put_files(const fs::path& dir, const Files& files) {
  for (const auto& [rel, bytes] : files) {
    if (bytes) {
      write(dir / rel, *bytes);
    } else {
      // Takes a whole folder as well as a file, which the case of a deleted notebook relies on,
      // and a path that is already gone is no error.
      fs::remove_all(dir / rel);
    }
  }
}

std::string bytes_0_to_255(size_t n, unsigned seed) {
  std::string out;
  // With seed 1, byte 0 is 7, byte 1 is 38, and byte 8 is 248 + 7 + 1 = 256, which wraps to 0.
  // Seeds 1, 2 and 3 differ at every position, and the zero bytes make git treat the file as
  // binary.
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((i * 31 + seed * 7 + (i >> 3)) & 0xff);
  return out;
}

class KeepsEveryVersion : public GitSync {
 protected:
  // The notes root, the remote and the other computer, all at `base`.
  void start(const Files& base) {
    remote_ = make_remote();
    put_files(th_.root(), base);
    // The first sync brings the base to the remote, so it has to come before the clone: both
    // computers then start from a shared commit.
    ASSERT_EQ(sync(th_.root(), remote_), result("ok", "Synced"));
    other_ = clone_other(remote_);
  }
  void push_other(const Files& files) {
    put_files(other_, files);
    commit_and_push(other_, "theirs");
  }

  // What every sync must leave: the branch checked out with nothing halfway or
  // uncommitted, no marker in a file or in any commit, and the other computer
  // seeing the same notes once it pulls.
  void expect_settled() {
    const fs::path root = th_.root();
    // During a rebase HEAD points at a commit, not at a branch, so a rebase left unfinished fails
    // here.
    EXPECT_EQ(g(root, {"symbolic-ref", "HEAD"}), "refs/heads/main");
    for (const char* leftover : {"rebase-merge", "rebase-apply", "MERGE_HEAD"}) {
      EXPECT_FALSE(fs::exists(root / ".git" / leftover)) << leftover;
    }
    EXPECT_EQ(g(root, {"status", "--porcelain"}), "");
    EXPECT_EQ(files_with_markers(root), std::vector<std::string>{});
    // In a patch an added line starts with "+", so the search below finds markers that any commit
    // brought in, even if a later one took them out. The newline in front lets the very first line
    // match as well.
    std::string history = "\n" + g(root, {"log", "--all", "-p", "--format="});
    EXPECT_EQ(history.find("\n+<<<<<<<"), std::string::npos) << "a commit holds a marker line";
    EXPECT_EQ(g(remote_, {"rev-parse", "main"}), g(root, {"rev-parse", "HEAD"}));
    // Goes through only if the other computer has nothing the remote lacks: with --ff-only, git
    // refuses to merge diverged histories.
    g(other_, {"pull", "-q", "--ff-only", "origin", "main"});
    EXPECT_EQ(g(other_, {"ls-files"}), g(root, {"ls-files"}));
    // Nothing has changed since the last sync, so a second conflict report or another copy here
    // would mean that syncing never comes to rest.
    EXPECT_EQ(sync(root, remote_), result("ok", "Synced")) << "the next sync converges";
  }

  void expect_files(const fs::path& dir, const Files& files) {
    for (const auto& [rel, bytes] : files) {
      SCOPED_TRACE(rel);
      if (!bytes) {
        // symlink_status() does not follow links, so even a link that leads nowhere counts as
        // present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / rel)));
      } else {
        EXPECT_EQ(read(dir / rel), *bytes);
      }
    }
  }

  // tmp_ belongs to the base class, which is built before the members here, so its path is ready
  // to use.
  TestHost th_{tmp_.path()};
  fs::path remote_;
  fs::path other_;
};

TEST_F(KeepsEveryVersion, Scenarios) {
  const std::string png_base = bytes_0_to_255(2048, 1), png_mine = bytes_0_to_255(2048, 2),
                    png_theirs = bytes_0_to_255(2048, 3);
  struct Case {
    std::string name;
    Files base, mine, theirs;
    // The names the sync must report. They are the original notes, not the copies made of them.
    std::vector<std::string> conflicts;
    Files after;  // in the notes root once synced
  };
  // When both sides changed a note, this computer's text keeps the name and the other's goes to a
  // copy with " (conflict)" before the extension. When one side deleted and the other edited, the
  // edited text stays under its own name: that is still reported, but needs no copy.
  const std::vector<Case> cases = {
      {"both edit the same lines", {{"work/plan.md", "# Plan\nbase\n"}}, {{"work/plan.md", "# Plan\nmine\n"}},
       {{"work/plan.md", "# Plan\ntheirs\n"}}, {"work/plan.md"},
       {{"work/plan.md", "# Plan\nmine\n"}, {"work/plan (conflict).md", "# Plan\ntheirs\n"}}},
      {"two notes, and changes elsewhere merge in",
       {{"a.md", "a\n"}, {"b.md", "b\n"}, {"c.md", "c\n"}},
       {{"a.md", "a mine\n"}, {"b.md", "b mine\n"}},
       {{"a.md", "a theirs\n"}, {"b.md", "b theirs\n"}, {"c.md", "c theirs\n"}},
       {"a.md", "b.md"},
       {{"a.md", "a mine\n"}, {"a (conflict).md", "a theirs\n"}, {"b.md", "b mine\n"},
        {"b (conflict).md", "b theirs\n"}, {"c.md", "c theirs\n"}}},
      {"deleted here, edited there", {{"x.md", "x\n"}, {"keep.md", "k\n"}}, {{"x.md", std::nullopt}},
       {{"x.md", "x edited there\n"}}, {"x.md"},
       {{"x.md", "x edited there\n"}, {"x (conflict).md", std::nullopt}}},
      {"edited here, deleted there", {{"x.md", "x\n"}, {"keep.md", "k\n"}}, {{"x.md", "x edited here\n"}},
       {{"x.md", std::nullopt}}, {"x.md"},
       {{"x.md", "x edited here\n"}, {"x (conflict).md", std::nullopt}}},
      {"a notebook deleted here, a note in it edited there",
       {{"old/x.md", "x\n"}, {"keep.md", "k\n"}}, {{"old", std::nullopt}},
       {{"old/x.md", "x edited there\n"}}, {"old/x.md"}, {{"old/x.md", "x edited there\n"}}},
      // Trashing is a move: the other side's edit follows the note into the trash.
      {"trashed here, edited there", {{"x.md", "x\n"}}, {{"x.md", std::nullopt}, {".trash/x.md", "x\n"}},
       {{"x.md", "x edited there\n"}}, {}, {{"x.md", std::nullopt}, {".trash/x.md", "x edited there\n"}}},
      {"a binary file, byte for byte", {{"assets/p.png", png_base}}, {{"assets/p.png", png_mine}},
       {{"assets/p.png", png_theirs}}, {"assets/p.png"},
       {{"assets/p.png", png_mine}, {"assets/p (conflict).png", png_theirs}}},
      {"blank lines around the text are kept", {{"n.md", "base\n"}}, {{"n.md", "\n mine\n\n"}},
       {{"n.md", "\n\n  theirs  \n\n\n"}}, {"n.md"},
       {{"n.md", "\n mine\n\n"}, {"n (conflict).md", "\n\n  theirs  \n\n\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The fixture's host is pointed at a new, empty root for each case, so no repository carries
    // over.
    th_.host.state.notes_root = dir / "TAVLO";
    fs::create_directories(th_.root());
    start(c.base);
    // The other side is on the remote before this one syncs, so the sync has to bring two diverged
    // histories together.
    push_other(c.theirs);
    put_files(th_.root(), c.mine);

    json conflicts = c.conflicts;
    EXPECT_EQ(sync(th_.root(), remote_),
              c.conflicts.empty() ? result("ok", "Synced")
                                  : result("conflict", conflict_message(static_cast<int>(c.conflicts.size())), conflicts));
    expect_files(th_.root(), c.after);
    expect_settled();
    // Has to follow expect_settled(), whose pull is what brings the merged notes to the other
    // computer.
    expect_files(other_, c.after);
    // Cleared so that the next start() makes its own remote and clone.
    fs::remove_all(remote_);
    fs::remove_all(other_);
  }
}

TEST_F(KeepsEveryVersion, ASecondRoundOnOneNoteGetsASecondCopy) {
  start({{"plan.md", "base\n"}});
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The previous sync moved the remote ahead, so without this pull the other computer's push
    // would be rejected.
    g(other_, {"pull", "-q", "--ff-only", "origin", "main"});
    push_other({{"plan.md", "theirs " + std::to_string(round) + "\n"}});
    put_files(th_.root(), {{"plan.md", "mine " + std::to_string(round) + "\n"}});
    EXPECT_EQ(sync(th_.root(), remote_), result("conflict", conflict_message(1), {"plan.md"}));
  }
  // Earlier copies are never overwritten: the first has no number, and the later ones count from
  // 2. The note itself holds this computer's latest text.
  expect_files(th_.root(), {{"plan.md", "mine 3\n"},
                            {"plan (conflict).md", "theirs 1\n"},
                            {"plan (conflict 2).md", "theirs 2\n"},
                            {"plan (conflict 3).md", "theirs 3\n"}});
  expect_settled();
}

TEST_F(KeepsEveryVersion, ACopyNameTakenOnTheOtherSideIsNotReused) {
  // The other computer made a copy of its own at the first free name, not yet here.
  start({{"plan.md", "base\n"}});
  push_other({{"plan.md", "theirs\n"}, {"plan (conflict).md", "the other computer's copy\n"}});
  put_files(th_.root(), {{"plan.md", "mine\n"}});

  EXPECT_EQ(sync(th_.root(), remote_), result("conflict", conflict_message(1), {"plan.md"}));
  // Here the first name looks free, and only the fetched commits show that it is taken. Reusing it
  // would lose one of the two texts from the other computer.
  expect_files(th_.root(), {{"plan.md", "mine\n"},
                            {"plan (conflict).md", "the other computer's copy\n"},
                            {"plan (conflict 2).md", "theirs\n"}});
  expect_settled();
}

TEST_F(KeepsEveryVersion, ASaveBetweenTheCommitAndTheMergeIsCommittedFirst) {
  // Long enough that a change to the heading and one to the last line lie well apart, so git can
  // merge them; two changes to the last line collide.
  const std::string base = "# Plan\none\ntwo\nthree\nfour\nfive\n";
  struct Case {
    std::string name;
    std::string theirs;
    std::vector<std::string> conflicts;
    Files after;
  };
  const std::vector<Case> cases = {
      {"the other side changed the same lines", "# Plan\none\ntwo\nthree\nfour\nfive theirs\n", {"work/plan.md"},
       {{"work/plan.md", "# Plan\none\ntwo\nthree\nfour\nsaved\n"},
        {"work/plan (conflict).md", "# Plan\none\ntwo\nthree\nfour\nfive theirs\n"}}},
      {"the other side changed other lines", "# Plan theirs\none\ntwo\nthree\nfour\nfive\n", {},
       {{"work/plan.md", "# Plan theirs\none\ntwo\nthree\nfour\nsaved\n"}, {"work/plan (conflict).md", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    th_.host.state.notes_root = dir / "TAVLO";
    fs::create_directories(th_.root());
    start({{"work/plan.md", base}});
    push_other({{"work/plan.md", c.theirs}});
    put_files(th_.root(), {{"work/plan.md", "# Plan\none\ntwo\nthree\nfour\nmine\n"}});

    // The page saves while the fetch runs: between the sync's two steps on the notes.
    int steps = 0;
    git::Exclusive between = [&](const std::function<void()>& step) {
      // The first step commits "mine". Writing just before the second puts a text in the notes
      // that no commit holds yet, and that the merge must neither overwrite nor leave out.
      if (++steps == 2) write(th_.root() / "work" / "plan.md", "# Plan\none\ntwo\nthree\nfour\nsaved\n");
      step();
    };
    auto r = git::git_sync(th_.root(), remote_.string(), "main", kStamp, between);
    ASSERT_TRUE(r.is_ok()) << r.error();
    json conflicts = c.conflicts;
    EXPECT_EQ(r.value(), c.conflicts.empty() ? result("ok", "Synced")
                                             : result("conflict", conflict_message(1), conflicts));
    // Guards the trick above: with a different number of steps, the save would land at some other
    // moment and the test would prove less.
    EXPECT_EQ(steps, 2);
    expect_files(th_.root(), c.after);
    // Adds back the final newline, which the helper's answer comes without. The remote must hold
    // the saved text, not only the notes folder.
    EXPECT_EQ(g(remote_, {"show", "main:work/plan.md"}) + "\n", *c.after.at("work/plan.md"));
    expect_settled();
    fs::remove_all(remote_);
    fs::remove_all(other_);
  }
}

TEST_F(KeepsEveryVersion, SavesFromAnotherThreadNeverMeetAHalfDoneSync) {
  start({{"work/plan.md", "base\n"}});
  push_other({{"work/plan.md", "theirs\n"}});
  put_files(th_.root(), {{"work/plan.md", "mine\n"}});
  // `git add`, which a sync runs only while it holds the notes, takes half a
  // second and logs when it starts and ends.
  fs::path spans = tmp_ / "add-spans.log";
  // Comes before the real git on the PATH. Only `add` is slowed and logged; everything else passes
  // straight through. The real one is called by its full path, since a plain `git` would find this
  // script again.
  write_script(tmp_ / "timed" / "git", "#!/bin/sh\n"
                                       "if [ \"$1\" = add ]; then\n"
                                       "  date +%s%N >> '" + spans.string() + "'\n"
                                       "  sleep 0.5\n"
                                       "  '" + real_git_.string() + "' \"$@\"; rc=$?\n"
                                       "  date +%s%N >> '" + spans.string() + "'\n"
                                       "  exit $rc\n"
                                       "fi\n"
                                       "exec '" + real_git_.string() + "' \"$@\"\n");
  env_.set("PATH", (tmp_ / "timed").string() + ":" + orig_path_);
  Executor executor(th_.host);
  auto save = [&](const std::string& text) {
    Call c;
    c.command = "write_file";
    c.args = {{"rel", "work/plan.md"}, {"content", text}};
    // Waits for the answer, so the loop below never has more than one save under way.
    return executor.submit(std::move(c)).get();
  };
  Call sync_call;
  sync_call.command = "git_sync";
  sync_call.args = {{"remote", remote_.string()}, {"branch", "main"}, {"stamp", kStamp}};

  std::atomic<bool> syncing{true};
  std::string last;
  std::vector<long long> saved_at;  // ns since 1970, as `date` counts
  std::thread page([&] {
    while (syncing) {
      // `last` and `saved_at` belong to the page thread until join(); the main thread reads them
      // only after that, so they need no lock.
      last = "save " + std::to_string(saved_at.size() + 1) + "\n";
      auto w = save(last);
      // Taken once the save has been answered, so it is the end of the save that is compared with
      // the spans.
      saved_at.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count());
      ASSERT_TRUE(w.is_ok()) << w.error();
    }
  });
  auto s = executor.submit(sync_call).get();
  syncing = false;
  page.join();
  ASSERT_TRUE(s.is_ok()) << s.error();
  EXPECT_EQ(s.value(), result("conflict", conflict_message(1), {"work/plan.md"}));

  // No save finished while the sync was adding (a tenth of a second of slack
  // at the start, for a save that ended just before).
  auto marks = lines_of(read(spans));
  // Each `add` logs two times, so this asks for at least two of them. An odd count would mean that
  // a start and an end no longer pair up.
  ASSERT_GE(marks.size(), 4u);
  ASSERT_EQ(marks.size() % 2, 0u);
  for (size_t i = 0; i < marks.size(); i += 2) {
    // Of the half second or more that each span lasts, at least about four tenths are checked
    // after the slack.
    long long from = std::stoll(marks[i]) + 100'000'000, to = std::stoll(marks[i + 1]);
    EXPECT_EQ(std::count_if(saved_at.begin(), saved_at.end(), [&](long long t) { return t > from && t < to; }), 0)
        << "a save ran while the sync held the notes";
  }
  // Without plenty of saves, the check above could pass simply because none had been tried.
  EXPECT_GT(saved_at.size(), 10u);

  // The last save is the note, the other side's text its copy, and the next
  // sync takes the saves made after the merge to the remote.
  expect_files(th_.root(), {{"work/plan.md", last}, {"work/plan (conflict).md", "theirs\n"}});
  // Saves went on after the merge, so the remote may still lack the newest text until this second
  // sync.
  auto again = executor.submit(sync_call).get();
  ASSERT_TRUE(again.is_ok()) << again.error();
  EXPECT_EQ(g(remote_, {"show", "main:work/plan.md"}) + "\n", last);
  expect_settled();
}

TEST_F(KeepsEveryVersion, ASyncCutOffHalfwayIsFinishedWithEveryVersion) {
  enum class Cut { AfterCommit, DuringRebase, DuringMerge };
  struct Case {
    std::string name;
    Cut cut;
    bool host_restarts;  // the host's start finishes it, else the next sync
  };
  const std::vector<Case> cases = {
      {"after its commit", Cut::AfterCommit, false},
      {"during its rebase, then a sync", Cut::DuringRebase, false},
      {"during its rebase, then a restart", Cut::DuringRebase, true},
      {"during its merge, then a restart", Cut::DuringMerge, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    th_.host.state.notes_root = dir / "TAVLO";
    fs::create_directories(th_.root());
    start({{"work/plan.md", "# Plan\nbase\n"}, {"inbox/other.md", "other\n"}, {"inbox/gone.md", "gone\n"}});
    push_other({{"work/plan.md", "# Plan\ntheirs\n"}});
    put_files(th_.root(), {{"work/plan.md", "# Plan\nmine\n"}});

    // What a killed host leaves behind.
    g(th_.root(), {"add", "-A"});
    g(th_.root(), {"commit", "-q", "-m", "TAVLO sync " + kStamp});
    if (c.cut != Cut::AfterCommit) {
      g(th_.root(), {"fetch", "-q", "origin", "main"});
      // Both stop on the conflict and leave markers in the note. The rebase also leaves HEAD off
      // the branch, the merge a MERGE_HEAD file.
      auto stuck = git::run_git(th_.root(), {c.cut == Cut::DuringRebase ? "rebase" : "merge", "origin/main"});
      ASSERT_FALSE(stuck.success) << "the cut must stop on the conflict";
      ASSERT_FALSE(files_with_markers(th_.root()).empty());
      // Edits made after the crash, before anything finishes the sync.
      put_files(th_.root(), {{"inbox/other.md", "edited after the crash\n"},
                         {"inbox/new.md", "new after the crash\n"},
                         {"inbox/gone.md", std::nullopt}});
    }

    if (c.host_restarts) {
      // The empty answer is the same as when there was nothing to finish. The start puts this
      // computer's text back and removes the markers; the other side's version waits for the next
      // sync.
      EXPECT_EQ(git::finish_interrupted_sync(th_.root()), "");
      EXPECT_EQ(g(th_.root(), {"symbolic-ref", "HEAD"}), "refs/heads/main");
      EXPECT_EQ(files_with_markers(th_.root()), std::vector<std::string>{});
      EXPECT_EQ(read(th_.root() / "work" / "plan.md"), "# Plan\nmine\n");
    }
    // The conflict is reported here even after a restart has tidied up, because the two histories
    // have still not been merged.
    EXPECT_EQ(sync(th_.root(), remote_), result("conflict", conflict_message(1), {"work/plan.md"}));
    expect_files(th_.root(), {{"work/plan.md", "# Plan\nmine\n"}, {"work/plan (conflict).md", "# Plan\ntheirs\n"}});
    if (c.cut != Cut::AfterCommit) {
      expect_files(th_.root(), {{"inbox/other.md", "edited after the crash\n"},
                                {"inbox/new.md", "new after the crash\n"},
                                {"inbox/gone.md", std::nullopt}});
    }
    expect_settled();
    fs::remove_all(remote_);
    fs::remove_all(other_);
  }
}

TEST_F(KeepsEveryVersion, AStartWithNothingLeftHalfwayRunsNoGit) {
  start({{"a.md", "a\n"}});
  // start() runs git itself, so its calls must be forgotten before counting.
  clear_calls();
  EXPECT_EQ(git::finish_interrupted_sync(th_.root()), "");
  EXPECT_EQ(git::finish_interrupted_sync(tmp_ / "no-repository"), "");
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(KeepsEveryVersion, ALinkFromTheRemoteArrivesAsAPlainFile) {
  // A repository made before links were refused, set to check links out.
  g(th_.root(), {"init", "-q", "-b", "main"});
  g(th_.root(), {"config", "core.symlinks", "true"});
  start({{"a.md", "a\n"}});
  fs::path outside = tmp_ / "outside.md";
  write(outside, "outside the notes\n");
  fs::create_symlink(outside, other_ / "evil.md");
  commit_and_push(other_, "a link");

  EXPECT_EQ(sync(th_.root(), remote_), result("ok", "Synced"));
  EXPECT_EQ(g(th_.root(), {"config", "core.symlinks"}), "false");
  fs::path evil = th_.root() / "evil.md";
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(evil)));
  // Git stores a link as a small file holding the target's path. With core.symlinks off, that text
  // is what gets checked out.
  EXPECT_EQ(read(evil), outside.string());
  // Saving to the note must change only the plain file: through a real link it would have
  // overwritten outside.md.
  ASSERT_TRUE(th_.call("write_file", {{"rel", "evil.md"}, {"content", "saved"}}).is_ok());
  EXPECT_EQ(read(outside), "outside the notes\n");
}

TEST_F(KeepsEveryVersion, TheHostsTemporaryFilesAreNeverCommitted) {
  g(th_.root(), {"init", "-q", "-b", "main"});
  // No newline at the end, on purpose: a pattern simply appended would run into "local-only/" and
  // spoil both.
  write(th_.root() / ".git" / "info" / "exclude", "# mine\nlocal-only/");
  // What a crash in the middle of a write leaves (the store's temporary name), next to a note.
  write(th_.root() / ".plan.md.tmp-0123456789ab", "half a note");
  start({{"plan.md", "plan\n"}});

  EXPECT_EQ(g(remote_, {"ls-tree", "-r", "--name-only", "main"}), ".gitignore\nplan.md");
  EXPECT_EQ(read(th_.root() / ".gitignore"), kGitignore) << "the shared ignore list stays as written";
  // ".*.tmp-*" matches the name above: a dot, "plan.md", then ".tmp-" and the rest. It goes into
  // the exclude file, which belongs to this repository alone and is never pushed.
  EXPECT_EQ(read(th_.root() / ".git" / "info" / "exclude"), "# mine\nlocal-only/\n.*.tmp-*\n");
  ASSERT_EQ(sync(th_.root(), remote_), result("ok", "Synced"));
  EXPECT_EQ(read(th_.root() / ".git" / "info" / "exclude"), "# mine\nlocal-only/\n.*.tmp-*\n") << "added once";
}

}  // namespace
}  // namespace tavlo::test
