// Outside changes: the watcher's bursts, the host's own writes kept out of them,
// the guarded write, and the page's event stream.
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "bridge/executor.hpp"
#include "shell/server.hpp"
#include "store/store.hpp"
#include "store/watch.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using namespace std::chrono_literals;
using store::Changes;
using test::read;
using test::TempDir;
using test::TestHost;
using test::write;
using Strings = std::vector<std::string>;

// Every burst the watcher delivers, for a test thread to wait on.
class Inbox {
 public:
  // The watcher calls this from a thread other than the test's, so `got_` is touched only under
  // `mu_`. The notify wakes `until`, which then looks at all the bursts again.
  void put(Changes c) {
    std::lock_guard lock(mu_);
    got_.push_back(std::move(c));
    cv_.notify_all();
  }
  // Merged bursts until `done` holds for them, or the time is up.
  Changes until(const std::function<bool(const Changes&)>& done, std::chrono::milliseconds limit = 3s) {
    // The condition is tested before the first wait, so bursts that came in earlier count and a
    // limit of 0ms gives a plain snapshot. Running out of time is not an error here: the caller
    // gets what there is and must check it.
    std::unique_lock lock(mu_);
    Changes all;
    // Each wake-up merges from scratch, so a condition such as "200 notes" can be met by several
    // bursts together.
    cv_.wait_for(lock, limit, [&] {
      all = merged();
      return done(all);
    });
    return merged();
  }
  size_t bursts() {
    std::lock_guard lock(mu_);
    return got_.size();
  }

 private:
  // The caller must hold `mu_`; locking it here as well would deadlock. Nothing is deduplicated,
  // so a note reported in two bursts appears twice, which the exact list comparisons below would
  // catch.
  Changes merged() const {
    Changes all;
    for (const auto& c : got_) {
      // One burst asking for a rescan marks the whole merged result.
      all.rescan = all.rescan || c.rescan;
      for (const auto& n : c.notes) all.notes.push_back(n);
      all.removed.insert(all.removed.end(), c.removed.begin(), c.removed.end());
      all.folders_added.insert(all.folders_added.end(), c.folders_added.begin(), c.folders_added.end());
      all.folders_removed.insert(all.folders_removed.end(), c.folders_removed.begin(), c.folders_removed.end());
    }
    return all;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  // Never cleared: a later `until` still sees earlier bursts, so its condition has to name
  // something that only the new step can bring.
  std::vector<Changes> got_;
};

// Sorted, because tests compare whole lists and the order of notes within a burst is not what they
// check.
Strings rels_of(const Changes& c) {
  Strings out;
  for (const auto& n : c.notes) out.push_back(n.rel);
  std::sort(out.begin(), out.end());
  return out;
}

Strings sorted(Strings s) {
  std::sort(s.begin(), s.end());
  return s;
}

bool has(const Strings& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

struct Watched {
  // The callback keeps `this`, so a Watched must stay where it was built. A constructor cannot use
  // the ASSERT macros, so a failed start is recorded and the test runs on.
  explicit Watched(const fs::path& root) : watcher(root, [this](Changes c) { inbox.put(std::move(c)); }, {50ms, 400ms}) {
    EXPECT_EQ(watcher.start(), "");
  }
  // Declared before the watcher so that it is destroyed after it: a last burst delivered during
  // shutdown still finds a live inbox.
  Inbox inbox;
  store::Watcher watcher;
};

TEST(Watcher, ReportsNotesAndFoldersCreatedChangedMovedAndDeletedAtAnyDepth) {
  TempDir dir;
  fs::path root = dir / "TAVLO";
  write(root / "work/deep/old.md", "old");
  write(root / "work/deep/gone.md", "bye");
  write(root / "work/deep/moving.md", "moves");
  Watched w(root);

  write(root / "work/deep/old.md", "changed");
  write(root / "work/deep/new.md", "new");
  fs::remove(root / "work/deep/gone.md");
  fs::rename(root / "work/deep/moving.md", root / "work/moved.md");
  // A notebook made with its notes at once, a level below an existing one.
  fs::create_directories(root / "work/deep/fresh/inner");
  // The note follows its new folders immediately, perhaps before they are being watched, and must
  // be reported all the same.
  write(root / "work/deep/fresh/inner/n.md", "inner");
  // What the listing leaves out stays out here too.
  write(root / "work/deep/.hidden.md", "no");
  // This also creates the `assets` folder, as the line for `.git` creates that one; the exact
  // check of `folders_added` below shows that neither folder is reported.
  write(root / "work/deep/assets/pic.md", "no");
  write(root / "work/deep/notes.txt", "no");
  write(root / ".git/HEAD.md", "no");

  // Four notes are due (old, new, moved, n) and two removals (gone, moving): a move inside the
  // root counts as a removal at the old path and a note at the new one.
  Changes c = w.inbox.until([](const Changes& c) {
    return has(rels_of(c), "work/deep/fresh/inner/n.md") && c.removed.size() >= 2 && c.notes.size() >= 4;
  });
  EXPECT_FALSE(c.rescan);
  EXPECT_EQ(sorted(rels_of(c)), (Strings{"work/deep/fresh/inner/n.md", "work/deep/new.md", "work/deep/old.md", "work/moved.md"}));
  EXPECT_EQ(sorted(c.removed), (Strings{"work/deep/gone.md", "work/deep/moving.md"}));
  EXPECT_EQ(sorted(c.folders_added), (Strings{"work/deep/fresh", "work/deep/fresh/inner"}));
  for (const auto& n : c.notes) {
    // Each note carries its text and time, compared with the disk as it is now; this holds because
    // nothing has been written since.
    EXPECT_EQ(n.content, read(root / n.rel)) << n.rel;
    EXPECT_EQ(n.modified_ms, store::file_mtime_ms(root / n.rel)) << n.rel;
  }

  // A notebook moved away takes its notes along; one moved in brings its own.
  fs::create_directories(dir / "elsewhere");
  // The whole folder leaves the root first, and `fresh` then comes back from outside under a new
  // name. The watcher has to treat it as a new arrival and find the note two levels down by
  // itself.
  fs::rename(root / "work/deep", dir / "elsewhere/deep");
  fs::rename(dir / "elsewhere/deep/fresh", root / "back");
  c = w.inbox.until([](const Changes& c) { return has(c.folders_removed, "work/deep") && has(rels_of(c), "back/inner/n.md"); });
  EXPECT_TRUE(has(c.folders_removed, "work/deep"));
  EXPECT_TRUE(has(c.folders_added, "back"));
  EXPECT_TRUE(has(c.folders_added, "back/inner"));
  // Watching goes on in what moved in.
  write(root / "back/inner/later.md", "later");
  c = w.inbox.until([](const Changes& c) { return has(rels_of(c), "back/inner/later.md"); });
  EXPECT_TRUE(has(rels_of(c), "back/inner/later.md"));
}

TEST(Watcher, ChangesAreSentAsJsonThatReadsBackTheSame) {
  Changes c;
  // The path and text hold what JSON must escape or pass through intact: quotes, a backslash, line
  // breaks, a tab, a control character and Arabic letters. The time does not fit in 32 bits.
  c.notes.push_back({"a/\"q\" \\ b.md", "line\n\ttab \x01 \u0645\u0644\u0627\u062d\u0638\u0629 \"end\"", 1'700'000'000'123});
  c.removed = {"gone.md"};
  c.folders_added = {"new"};
  c.folders_removed = {".trash"};
  json j = json::parse(store::changes_json(c));
  EXPECT_EQ(j["rescan"], false);
  EXPECT_EQ(j["notes"][0]["rel"], c.notes[0].rel);
  EXPECT_EQ(j["notes"][0]["content"], c.notes[0].content);
  EXPECT_EQ(j["notes"][0]["modified_ms"], 1'700'000'000'123u);
  EXPECT_EQ(j["removed"], json::array({"gone.md"}));
  EXPECT_EQ(j["folders_added"], json::array({"new"}));
  EXPECT_EQ(j["folders_removed"], json::array({".trash"}));
  // A rescan still carries every key, with empty lists, so a reader need not test for absent ones.
  Changes rescan;
  rescan.rescan = true;
  EXPECT_EQ(json::parse(store::changes_json(rescan)),
            json::parse(R"({"rescan":true,"notes":[],"removed":[],"folders_added":[],"folders_removed":[]})"));
}

TEST(Watcher, TrashedNotesAreReportedLikeTheListingHasThem) {
  TempDir dir;
  fs::path root = dir / "TAVLO";
  write(root / "inbox/a.md", "a");
  Watched w(root);
  fs::create_directories(root / ".trash");
  fs::rename(root / "inbox/a.md", root / ".trash/a.md");
  Changes c = w.inbox.until([](const Changes& c) { return has(rels_of(c), ".trash/a.md"); });
  EXPECT_TRUE(has(c.removed, "inbox/a.md"));
  EXPECT_TRUE(has(rels_of(c), ".trash/a.md"));
  EXPECT_FALSE(has(c.folders_added, ".trash"));  // the listing never names the trash itself
  // The removal of the trash folder is reported although its creation was not.
  fs::remove_all(root / ".trash");
  c = w.inbox.until([](const Changes& c) { return has(c.folders_removed, ".trash"); });
  EXPECT_TRUE(has(c.folders_removed, ".trash"));
}

TEST(Watcher, BurstsAreCoalesced) {
  TempDir dir;
  fs::path root = dir / "TAVLO";
  fs::create_directories(root / "inbox");
  Watched w(root);
  for (int i = 0; i < 200; ++i) write(root / ("inbox/n" + std::to_string(i) + ".md"), "x");
  Changes c = w.inbox.until([](const Changes& c) { return c.notes.size() >= 200; });
  // Creating and filling a file are separate events, yet each of the 200 notes may appear only
  // once.
  EXPECT_EQ(c.notes.size(), 200u);
  // The wait above would also be satisfied by several bursts merged, so this count is what proves
  // the coalescing.
  EXPECT_EQ(w.inbox.bursts(), 1u);
}

TEST(Watcher, TheHostsOwnChangesAreNotReportedButOutsideOnesAre) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "inbox/a.md", "a");
  Watched w(th.root());
  // Set before the executor exists, so that its first command already runs inside the watcher's
  // `own`.
  th.host.own_changes = [&w](const std::function<void()>& step) { w.watcher.own(step); };
  // Declared after the watcher and so destroyed before it: no command can reach `own` on a watcher
  // that is gone.
  Executor executor(th.host);
  auto call = [&](const std::string& cmd, json args) {
    Call c;
    c.command = cmd;
    c.args = std::move(args);
    // Waiting for the answer keeps the steps in order; each one below works on what an earlier one
    // left, from writing and moving to emptying the trash.
    return executor.submit(std::move(c)).get();
  };
  ASSERT_TRUE(call("write_file", {{"rel", "inbox/a.md"}, {"content", "mine"}}).is_ok());
  ASSERT_TRUE(call("create_note", {{"dir", "work/sub"}, {"stem", "n"}, {"content", "x"}}).is_ok());
  ASSERT_TRUE(call("move_file", {{"rel", "inbox/a.md"}, {"toDir", ".trash"}}).is_ok());
  ASSERT_TRUE(call("move_path", {{"from", "work"}, {"to", "job"}}).is_ok());
  ASSERT_TRUE(call("trash_dir", {{"rel", "job"}}).is_ok());
  ASSERT_TRUE(call("empty_trash", json::object()).is_ok());
  // The sync's steps come through the same door.
  Call sync_step;
  // This step is called directly and not submitted; it goes through the same hook as the commands.
  sync_step.exclusive = [&](const std::function<void()>& step) { th.host.own_changes(step); };
  sync_step.exclusive([&] { write(th.root() / "inbox/pulled.md", "pulled by sync"); });

  // An outside change after all that is still seen, alone.
  write(th.root() / "inbox/outside.md", "theirs");
  Changes c = w.inbox.until([](const Changes& c) { return !c.empty(); });
  // The first burst ends the wait above, so time is left for a stray report of the host's own
  // changes to arrive before the snapshot is taken.
  std::this_thread::sleep_for(200ms);
  c = w.inbox.until([](const Changes&) { return true; }, 0ms);
  EXPECT_EQ(rels_of(c), Strings{"inbox/outside.md"});
  EXPECT_EQ(c.removed, Strings{});
  EXPECT_EQ(c.folders_added, Strings{});
  EXPECT_EQ(c.folders_removed, Strings{});

  // Folders the host made are watched as well.
  ASSERT_TRUE(call("create_notebook", {{"rel", "made/by/host"}}).is_ok());
  write(th.root() / "made/by/host/x.md", "outside");
  c = w.inbox.until([](const Changes& c) { return has(rels_of(c), "made/by/host/x.md"); });
  EXPECT_TRUE(has(rels_of(c), "made/by/host/x.md"));
  // The host's own folder goes unreported, even though the outside note inside it was seen.
  EXPECT_FALSE(has(c.folders_added, "made"));
}

TEST(Watcher, AnOverflowingQueueBecomesOneRescan) {
  int max_queued = 16384;
  // If the file cannot be opened, the default above stays in place.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> max_queued;
  if (max_queued > 200000) GTEST_SKIP() << "event queue too long to fill here";
  TempDir dir;
  fs::path root = dir / "TAVLO";
  fs::create_directories(root / "inbox");
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool held = false, open = false;
  Inbox inbox;
  // The callback blocks until `open` is set, which keeps the watcher from reading its queue. Once
  // it is open, later bursts pass straight through.
  store::Watcher watcher(root, [&](Changes c) {
    inbox.put(std::move(c));
    std::unique_lock lock(gate_mu);
    held = true;
    gate_cv.notify_all();
    gate_cv.wait(lock, [&] { return open; });
  }, {20ms, 100ms});
  ASSERT_EQ(watcher.start(), "");
  write(root / "inbox/first.md", "1");
  {
    std::unique_lock lock(gate_mu);
    // Flooding must wait for this: a watcher not yet held would drain the queue as it fills.
    ASSERT_TRUE(gate_cv.wait_for(lock, 3s, [&] { return held; }));
  }
  // While the watcher is held, more events than its queue holds (two per new file).
  for (int i = 0; i < max_queued / 2 + 500; ++i) {
    // With a queue of 16384 this makes 8692 files, or 17384 events at two each, which is more than
    // fits.
    std::ofstream(root / ("inbox/f" + std::to_string(i) + ".md")) << "x";
  }
  {
    std::lock_guard lock(gate_mu);
    open = true;
  }
  gate_cv.notify_all();
  Changes c = inbox.until([](const Changes& c) { return c.rescan; }, 10s);
  EXPECT_TRUE(c.rescan);
  // Watching goes on afterwards.
  write(root / "inbox/after.md", "after");
  c = inbox.until([](const Changes& c) { return has(rels_of(c), "inbox/after.md"); });
  EXPECT_TRUE(has(rels_of(c), "inbox/after.md"));
}

void set_mtime_ms(const fs::path& p, std::uint64_t ms) {
  // Milliseconds are split into seconds and microseconds: 1'700'000'000'123 becomes 1'700'000'000
  // s and 123'000 µs. The first entry is the access time, the second the modification time.
  timeval times[2] = {{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)},
                      {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)}};
  // A failure here leaves only this helper; the calling test carries on.
  ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

TEST(GuardedWrite, WritesOnlyOverTheFileThePageLastSaw) {
  constexpr std::uint64_t kSeen = 1'700'000'000'123;
  struct Case {
    const char* name;
    bool file_there;
    std::optional<std::uint64_t> expected;
    bool writes;
  };
  // One millisecond of difference is enough to refuse the write.
  const Case cases[] = {
      {"same time", true, kSeen, true},
      {"other time", true, kSeen + 1, false},
      {"argument absent", true, std::nullopt, true},
      {"file gone: the page's text is the only copy", false, kSeen, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    TestHost th(dir.path());
    fs::path file = th.root() / "inbox/a.md";
    fs::create_directories(file.parent_path());
    if (k.file_there) {
      write(file, "theirs");
      // Must follow the write, which would set the time to now.
      set_mtime_ms(file, kSeen);
    }
    json args = {{"rel", "inbox/a.md"}, {"content", "mine"}};
    // An absent expectation is tested by leaving the key out, not by sending null.
    if (k.expected) args["expected_modified_ms"] = *k.expected;
    Outcome out = th.call("write_file", args);
    if (k.writes) {
      ASSERT_TRUE(out.is_ok()) << out.error();
      EXPECT_EQ(read(file), "mine");
      // The answer is the new file time, the same value a next guarded write would be checked
      // against.
      EXPECT_EQ(out.value().get<std::uint64_t>(), store::file_mtime_ms(file));
    } else {
      ASSERT_FALSE(out.is_ok());
      EXPECT_EQ(out.error(), "changed on disk: inbox/a.md");
      EXPECT_EQ(read(file), "theirs");
      EXPECT_EQ(store::file_mtime_ms(file), kSeen);
    }
  }
  TempDir dir;
  TestHost th(dir.path());
  // A number in a string is refused, not converted; without that check this write would succeed,
  // as no file is there.
  EXPECT_EQ(th.call("write_file", {{"rel", "a.md"}, {"content", "x"}, {"expected_modified_ms", "1"}}).error(),
            "invalid args for command `write_file`: `expected_modified_ms` must be a non-negative integer");
}

TEST(ConflictCopy, NamedAsTheSyncNamesItAndNeverWrittenOverOtherText) {
  TempDir dir;
  TestHost th(dir.path());
  auto keep = [&](const std::string& rel, const std::string& text) { return th.call("keep_conflict_copy", {{"rel", rel}, {"content", text}}); };
  write(th.root() / "work/plan.md", "mine");
  struct Case {
    const char* rel;
    const char* text;
    const char* copy;
  };
  // The rows share one folder and depend on their order. The third finds other text under the
  // first name and takes number 2; the fourth finds its text still in the first copy and gets that
  // name back.
  const Case cases[] = {
      {"work/plan.md", "theirs", "work/plan (conflict).md"},
      {"work/plan.md", "theirs", "work/plan (conflict).md"},  // the same text again: the same copy
      {"work/plan.md", "theirs later", "work/plan (conflict 2).md"},
      {"work/plan.md", "theirs", "work/plan (conflict).md"},
      {"notes", "no extension", "notes (conflict).md"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.rel) + " / " + k.text);
    Outcome out = keep(k.rel, k.text);
    ASSERT_TRUE(out.is_ok()) << out.error();
    EXPECT_EQ(out.value()["rel"], k.copy);
    EXPECT_EQ(read(th.root() / k.copy), k.text);
    EXPECT_EQ(out.value()["modified_ms"].get<std::uint64_t>(), store::file_mtime_ms(th.root() / k.copy));
  }
  EXPECT_EQ(read(th.root() / "work/plan.md"), "mine");
  EXPECT_EQ(keep("../out.md", "x").error(), "invalid path: ../out.md");
  EXPECT_EQ(keep("", "x").error(), "invalid path: ");
}

TEST(EventStream, BehindTheSameChecksAsTheCommands) {
  TempDir dir;
  TestHost th(dir.path());
  Executor executor(th.host);
  Server server(executor, {0, {th.root()}, {}});
  // Set before the start, so the first page to connect already gets it.
  server.set_greeting([] { return std::string(R"({"watching":true})"); });
  ASSERT_EQ(server.start(), "");
  std::string own_origin = "http://" + server.address() + ":" + std::to_string(server.port());
  httplib::Headers cookie{{"Cookie", server.cookie_name() + "=" + server.secret()}};
  auto get = [&](httplib::Headers h) {
    httplib::Client c(server.address(), server.port());
    return c.Get("/events", h);
  };
  EXPECT_EQ(get({})->status, 403);
  auto foreign = cookie;
  foreign.emplace("Origin", "http://evil.example");
  EXPECT_EQ(get(foreign)->status, 403);
  auto foreign_host = cookie;
  foreign_host.emplace("Host", "evil.example:" + std::to_string(server.port()));
  EXPECT_EQ(get(foreign_host)->status, 403);

  // A page that listens gets the greeting, then what is published.
  std::string received;
  std::mutex mu;
  std::condition_variable cv;
  std::thread reader([&] {
    httplib::Client c(server.address(), server.port());
    c.set_read_timeout(5, 0);
    auto h = cookie;
    h.emplace("Origin", own_origin);
    c.Get("/events", h, [&](const char* data, size_t len) {
      std::lock_guard lock(mu);
      received.append(data, len);
      cv.notify_all();
      // Returning false ends the request, which lets the reader thread finish. The search covers
      // all text so far because an event may arrive in pieces.
      return received.find("event: change") == std::string::npos;
    });
  });
  {
    std::unique_lock lock(mu);
    // The greeting proves that the stream is open before anything is published.
    ASSERT_TRUE(cv.wait_for(lock, 3s, [&] { return received.find("event: hello") != std::string::npos; }));
  }
  server.publish("change", R"({"notes":[]})");
  {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 3s, [&] { return received.find("event: change") != std::string::npos; });
  }
  // After the join no other thread touches `received`, so it is read without the lock.
  reader.join();
  EXPECT_NE(received.find("event: hello\ndata: {\"watching\":true}\n\n"), std::string::npos) << received;
  EXPECT_NE(received.find("event: change\ndata: {\"notes\":[]}\n\n"), std::string::npos) << received;
  // An open stream does not hold up the stop.
  std::thread idle([&] { get(cookie); });
  // Gives the request time to become an open stream; otherwise the stop would have nothing to
  // interrupt.
  std::this_thread::sleep_for(100ms);
  auto before = std::chrono::steady_clock::now();
  server.stop();
  // The join lies inside the measured time, so the client must have been let go as well, not just
  // the server stopped.
  idle.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
}

}  // namespace
}  // namespace tavlo
