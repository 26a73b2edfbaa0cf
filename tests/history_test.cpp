// Version history through the real bridge, on the test host's settable clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/history.hpp"
#include "support.hpp"

namespace tavlo::test {
namespace {

constexpr std::uint64_t kT0 = 1'800'000'000'000;

bool snap(const TestHost& th, const std::string& rel, const std::string& content, bool force) {
  auto r = th.call("snapshot", {{"rel", rel}, {"content", content}, {"force", force}});
  EXPECT_TRUE(r.is_ok()) << r.error();
  return r.is_ok() && r.value().get<bool>();
}

std::vector<std::uint64_t> ids(const TestHost& th, const std::string& rel) {
  auto r = th.call("list_history", {{"rel", rel}});
  EXPECT_TRUE(r.is_ok()) << r.error();
  return r.is_ok() ? r.value().get<std::vector<std::uint64_t>>() : std::vector<std::uint64_t>{};
}

std::string version(const TestHost& th, const std::string& rel, std::uint64_t id) {
  auto r = th.call("read_history", {{"rel", rel}, {"id", id}});
  EXPECT_TRUE(r.is_ok()) << r.error();
  return r.is_ok() ? r.value().get<std::string>() : std::string();
}

TEST(History, FolderNameIsTheRelWithSeparatorsDoubled) {
  const fs::path dir = "/h";
  const std::pair<const char*, const char*> cases[] = {
      {"inbox/welcome.md", "inbox__welcome.md"},
      {"a.md", "a.md"},
      {"a\\b.md", "a__b.md"},
      {"./inbox/a.md", ".__inbox__a.md"},
      {"a//b.md", "a____b.md"},
  };
  for (auto [rel, name] : cases) {
    auto folder = history::history_folder(dir, rel);
    ASSERT_TRUE(folder) << rel;
    EXPECT_EQ(*folder, dir / name) << rel;
  }
}

TEST(History, UnsafeRelsAreRefusedByAllThreeCommands) {
  TempDir tmp;
  TestHost th(tmp.path());
  for (std::string rel : {"..", "../x.md", "inbox/../../x.md", "a\\..\\x.md", "/x.md", "C:/x.md", "\\\\server\\share\\x.md"}) {
    for (auto [cmd, args] : {std::pair{"snapshot", json{{"rel", rel}, {"content", "x"}, {"force", true}}},
                             std::pair{"list_history", json{{"rel", rel}}},
                             std::pair{"read_history", json{{"rel", rel}, {"id", 1}}}}) {
      auto r = th.call(cmd, args);
      ASSERT_FALSE(r.is_ok()) << cmd << " " << rel;
      EXPECT_EQ(r.error(), "invalid path: " + rel) << cmd;
    }
  }
  EXPECT_FALSE(fs::exists(th.host.state.history_dir));
  EXPECT_FALSE(fs::exists(tmp / "data/x.md"));
}

TEST(History, FirstSnapshotIsStoredWhateverForceSays) {
  for (bool force : {false, true}) {
    TempDir tmp;
    TestHost th(tmp.path());
    EXPECT_TRUE(snap(th, "inbox/a.md", "v1", force));
    EXPECT_EQ(ids(th, "inbox/a.md"), std::vector<std::uint64_t>{kT0});
    EXPECT_EQ(version(th, "inbox/a.md", kT0), "v1");
    EXPECT_TRUE(fs::is_regular_file(th.host.state.history_dir / "inbox__a.md" / (std::to_string(kT0) + ".md")));
  }
}

// One note's timeline: each step sets the clock, asks a snapshot and states what is stored.
TEST(History, ThrottleAndDuplicatesDecideWhatIsStored) {
  struct Step {
    const char* what;
    std::uint64_t at;
    const char* content;
    bool force;
    bool stored;
  };
  const Step steps[] = {
      {"first", kT0, "v1", false, true},
      {"30 s later, changed, unforced", kT0 + 30'000, "v2", false, false},
      {"forced, same as newest", kT0 + 30'000, "v1", true, false},
      {"forced, changed", kT0 + 30'000, "v2", true, true},
      {"119999 ms after newest", kT0 + 30'000 + 119'999, "v3", false, false},
      {"120000 ms after newest", kT0 + 30'000 + 120'000, "v3", false, true},
      {"old enough but identical", kT0 + 30'000 + 500'000, "v3", false, false},
      {"clock went backwards, unforced", kT0 - 1'000'000, "v4", false, false},
  };
  TempDir tmp;
  TestHost th(tmp.path());
  for (const auto& s : steps) {
    th.now = s.at;
    EXPECT_EQ(snap(th, "a.md", s.content, s.force), s.stored) << s.what;
  }
  EXPECT_EQ(ids(th, "a.md"), (std::vector<std::uint64_t>{kT0 + 150'000, kT0 + 30'000, kT0}));
  EXPECT_EQ(version(th, "a.md", kT0 + 30'000), "v2");
  EXPECT_EQ(version(th, "a.md", kT0 + 150'000), "v3");
}

TEST(History, KeepsTheNewestFiftyVersions) {
  TempDir tmp;
  TestHost th(tmp.path());
  for (int i = 0; i < 51; ++i) {
    th.now = kT0 + static_cast<std::uint64_t>(i) * 1000;
    ASSERT_TRUE(snap(th, "a.md", "v" + std::to_string(i), true)) << i;
  }
  auto list = ids(th, "a.md");
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.front(), kT0 + 50'000);
  EXPECT_EQ(list.back(), kT0 + 1'000);
  EXPECT_FALSE(fs::exists(th.host.state.history_dir / "a.md" / (std::to_string(kT0) + ".md")));
}

TEST(History, NeverSnapshottedNoteHasAnEmptyListAndNoFolder) {
  TempDir tmp;
  TestHost th(tmp.path());
  EXPECT_EQ(ids(th, "inbox/new.md"), std::vector<std::uint64_t>{});
  EXPECT_FALSE(fs::exists(th.host.state.history_dir));
}

TEST(History, FoldersFollowTheRelAsSent) {
  TempDir tmp;
  TestHost th(tmp.path());
  // a/b.md and a__b.md are one folder: the second, unforced, is throttled by the first.
  EXPECT_TRUE(snap(th, "a/b.md", "slash", false));
  th.now += 1;
  EXPECT_FALSE(snap(th, "a__b.md", "underscores", false));
  EXPECT_TRUE(snap(th, "a__b.md", "underscores", true));
  EXPECT_EQ(ids(th, "a/b.md"), (std::vector<std::uint64_t>{kT0 + 1, kT0}));
  EXPECT_EQ(ids(th, "a\\b.md"), ids(th, "a__b.md"));

  // ./inbox/a.md and inbox/a.md are not.
  EXPECT_TRUE(snap(th, "inbox/a.md", "plain", false));
  EXPECT_TRUE(snap(th, "./inbox/a.md", "dotted", false));
  EXPECT_EQ(version(th, "inbox/a.md", kT0 + 1), "plain");
  EXPECT_EQ(version(th, "./inbox/a.md", kT0 + 1), "dotted");
}

TEST(History, OnlyDecimalIdsDotMdAreVersions) {
  TempDir tmp;
  TestHost th(tmp.path());
  fs::path folder = th.host.state.history_dir / "a.md";
  for (auto name : {"5.md", "18446744073709551615.md", "notes.txt", "12.MD", "12.md.bak", "x.md", ".md", "-3.md",
                    "+4.md", "007.md", "18446744073709551616.md", ".6.md.tmp-0123"}) {
    write(folder / name, "v");
  }
  EXPECT_EQ(ids(th, "a.md"), (std::vector<std::uint64_t>{18446744073709551615u, 5}));
}

TEST(History, ReadHistoryFailures) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.host.state.history_dir / "a.md" / "7.md", "caf\xC3");

  auto missing = th.call("read_history", {{"rel", "a.md"}, {"id", 8}});
  ASSERT_FALSE(missing.is_ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto bad = th.call("read_history", {{"rel", "a.md"}, {"id", 7}});
  ASSERT_FALSE(bad.is_ok());
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
}

TEST(History, UnreadableNewestVersionDoesNotBlockASnapshot) {
  TempDir tmp;
  TestHost th(tmp.path());
  // A folder where the newest version should be: reading it fails, the snapshot goes on.
  fs::create_directories(th.host.state.history_dir / "a.md" / (std::to_string(kT0 - 1) + ".md"));
  EXPECT_TRUE(snap(th, "a.md", "v", true));
  EXPECT_EQ(version(th, "a.md", kT0), "v");
}

TEST(History, SnapshotReportsAFolderThatCannotBeCreated) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.host.state.history_dir, "a file where the history folder belongs");
  auto r = th.call("snapshot", {{"rel", "a.md"}, {"content", "v"}, {"force", false}});
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_EQ(ids(th, "a.md"), std::vector<std::uint64_t>{});
}

TEST(History, BridgeRejectsBadArgumentsBeforeRunning) {
  TempDir tmp;
  TestHost th(tmp.path());
  const std::pair<const char*, json> cases[] = {
      {"snapshot", {{"rel", "a.md"}, {"content", "v"}, {"force", "true"}}},
      {"snapshot", {{"rel", "a.md"}, {"force", true}}},
      {"read_history", {{"rel", "a.md"}, {"id", -1}}},
      {"read_history", {{"rel", "a.md"}, {"id", 3.5}}},
      {"list_history", {{"rel", 5}}},
  };
  for (const auto& [cmd, args] : cases) {
    auto r = th.call(cmd, args);
    ASSERT_FALSE(r.is_ok()) << cmd << " " << args.dump();
    EXPECT_NE(r.error().find(cmd), std::string::npos) << r.error();
  }
  EXPECT_FALSE(fs::exists(th.host.state.history_dir));
}

}  // namespace
}  // namespace tavlo::test
