// The setup step: first run, migration of the older folder, and the shared folders.
#include <chrono>

#include <gtest/gtest.h>

#include "lib/setup.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::read;
using test::TempDir;
using test::write;

SetupResult setup_in(const TempDir& dir, bool documents_known = true) {
  SetupInputs in{std::nullopt, dir / "data", dir / "tmp", std::nullopt};
  if (documents_known) in.documents = dir / "Documents";
  auto out = run_setup(in);
  EXPECT_TRUE(std::holds_alternative<SetupResult>(out));
  return std::get<SetupResult>(out);
}

TEST(Setup, FirstRunSeedsTheSampleNotesByteForByte) {
  TempDir dir;
  auto s = setup_in(dir);
  const auto root = dir / "Documents/TAVLO";
  EXPECT_EQ(s.state.notes_root, root);
  EXPECT_EQ(s.state.backups_dir, dir / "data/io.tavlo.Tavlo/backups");
  EXPECT_EQ(s.state.history_dir, dir / "data/io.tavlo.Tavlo/history");
  EXPECT_EQ(s.state.settings_file, dir / "tmp/TAVLO/io.tavlo.Tavlo/settings.json");  // no config folder known
  EXPECT_FALSE(fs::exists(s.state.backups_dir));
  EXPECT_TRUE(fs::is_directory(root / "dev-log"));
  EXPECT_TRUE(fs::is_empty(root / "dev-log"));
  ASSERT_EQ(sample_notes().size(), 5u);
  for (const auto& n : sample_notes()) EXPECT_EQ(read(root / std::string(n.rel)), n.text);

  const std::string welcome = read(root / "inbox/welcome.md");
  EXPECT_EQ(std::count(welcome.begin(), welcome.end(), '\n'), 19);
  EXPECT_NE(welcome.find("- [ ] Press `Ctrl \\` to switch Write / Split / Read\n"), std::string::npos);
  EXPECT_TRUE(welcome.ends_with("ملاحظة: السطر العربي بيظبط اتجاهه لوحده.\n"));
  EXPECT_EQ(welcome.find('\r'), std::string::npos);
  const std::string bug = read(root / "templates/bug-report.md");
  EXPECT_NE(bug.find("\n1. \n"), std::string::npos);
  const std::string plan = read(root / "tavlo-app/plan-the-first-version.md");
  EXPECT_EQ(std::count(plan.begin(), plan.end(), '\n'), 24);
  EXPECT_NE(plan.find("const notes = await loadNotes(\"~/notes\")\n"), std::string::npos);

  test::TestHost th(dir / "unused");
  th.host.state = s.state;
  auto listing = th.call("list_all").value();
  EXPECT_EQ(listing[0].size(), 5u);
  EXPECT_EQ(listing[1], json({"dev-log", "inbox", "snippets", "tavlo-app", "templates"}));
}

TEST(Setup, AnExistingRootIsNeverSeededAgain) {
  TempDir dir;
  fs::create_directories(dir / "Documents/TAVLO");
  setup_in(dir);
  EXPECT_TRUE(fs::is_empty(dir / "Documents/TAVLO"));

  TempDir dir2;
  setup_in(dir2);
  fs::remove(dir2 / "Documents/TAVLO/inbox/welcome.md");
  setup_in(dir2);
  EXPECT_FALSE(fs::exists(dir2 / "Documents/TAVLO/inbox/welcome.md"));
}

TEST(Setup, MovesTheOlderFolderWhole) {
  TempDir dir;
  write(dir / "Documents/Brindlet/work/old.md", "old");
  auto s = setup_in(dir);
  EXPECT_EQ(s.state.notes_root, dir / "Documents/TAVLO");
  EXPECT_FALSE(fs::exists(dir / "Documents/Brindlet"));
  EXPECT_EQ(read(dir / "Documents/TAVLO/work/old.md"), "old");
  EXPECT_FALSE(fs::exists(dir / "Documents/TAVLO/inbox"));  // a migrated library gets no samples
  EXPECT_EQ(s.asset_roots, (std::vector<fs::path>{dir / "Documents/TAVLO", dir / "Documents/Brindlet"}));
}

TEST(Setup, BothFoldersPresentLeavesTheOlderOneAlone) {
  TempDir dir;
  write(dir / "Documents/Brindlet/old.md", "old");
  write(dir / "Documents/TAVLO/new.md", "new");
  auto s = setup_in(dir);
  EXPECT_EQ(s.state.notes_root, dir / "Documents/TAVLO");
  EXPECT_EQ(read(dir / "Documents/Brindlet/old.md"), "old");
}

TEST(Setup, AFailedMoveUsesTheOlderFolderInPlace) {
  TempDir dir;
  write(dir / "Documents/Brindlet/old.md", "old");
  // A dangling link named TAVLO has no readable metadata, and a folder can't be renamed onto it.
  fs::create_symlink(dir / "nowhere", dir / "Documents/TAVLO");
  auto s = setup_in(dir);
  EXPECT_EQ(s.state.notes_root, dir / "Documents/Brindlet");
  EXPECT_EQ(read(dir / "Documents/Brindlet/old.md"), "old");
  EXPECT_FALSE(fs::exists(dir / "Documents/Brindlet/inbox"));  // nothing seeded

  // The next start tries again and succeeds once the obstacle is gone.
  fs::remove(dir / "Documents/TAVLO");
  EXPECT_EQ(setup_in(dir).state.notes_root, dir / "Documents/TAVLO");
  EXPECT_EQ(read(dir / "Documents/TAVLO/old.md"), "old");
}

TEST(Setup, UnknownFoldersFallBackToTheTemporaryFolder) {
  TempDir dir;
  SetupInputs in{std::nullopt, std::nullopt, dir / "tmp", std::nullopt};
  auto s = std::get<SetupResult>(run_setup(in));
  EXPECT_EQ(s.state.notes_root, dir / "tmp/TAVLO");
  EXPECT_EQ(s.state.backups_dir, dir / "tmp/TAVLO/backups");
  EXPECT_EQ(s.state.history_dir, dir / "tmp/TAVLO/history");
}

TEST(Setup, ARootThatCannotBeCreatedIsTheOnlyFailure) {
  TempDir dir;
  write(dir / "Documents", "a file where the folder should be");
  auto out = run_setup({dir / "Documents", dir / "data", dir / "tmp", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<std::string>(out));
  EXPECT_EQ(std::get<std::string>(out), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// Interrupted writes and backups leave hidden temporary files and folders; a
// start clears the host's own once they are a few minutes old, and nothing else.
TEST(Setup, ClearsOldLeftoversOfInterruptedWorkOnly) {
  TempDir dir;
  const fs::path root = dir / "Documents/TAVLO";
  const fs::path data = dir / "data/io.tavlo.Tavlo";
  const std::string hex = "0123456789ab";
  struct Entry {
    fs::path path;
    bool folder;
    bool old;
    bool removed;
  };
  const Entry entries[] = {
      {root / ("inbox/.a.md.tmp-" + hex), false, true, true},
      {root / ("inbox/assets/.shot.png.tmp-" + hex), false, true, true},
      {root / (".trash/old/.t.md.tmp-" + hex), false, true, true},
      {root / (".b.md.tmp-" + hex), false, false, false},            // a write may still be running
      {root / (".git/.x.tmp-" + hex), false, true, false},           // another tool's folder
      {root / "inbox/.c.md.tmp-0123456789", false, true, false},   // not a name the host makes
      {root / "inbox/.c.md.tmp-0123456789AB", false, true, false},
      {root / ("inbox/c.md.tmp-" + hex), false, true, false},
      {root / ("inbox/.d.md.tmp-" + hex + "/n.md"), false, true, false},  // a folder of that name
      {data / ("history/inbox__a.md/.1.md.tmp-" + hex), false, true, true},
      {data / ("backups/.TAVLO-1.tmp-" + hex + "/a.md"), true, true, true},
      {data / ("backups/.TAVLO-2.old-" + hex + "/a.md"), true, true, true},
      {data / ("backups/.Brindlet-0.old-" + hex + "/a.md"), true, true, true},
      {data / ("backups/.TAVLO-3.tmp-" + hex + "/a.md"), true, false, false},
      {data / "backups/.TAVLO-notes/a.md", true, true, false},
      {data / "backups/TAVLO-4/a.md", true, true, false},
      {data / ("backups/.TAVLO-5.tmp-" + hex), false, true, false},  // a file, not a work folder
      {data / (".heads-cache.tmp-" + hex), false, true, true},       // a cache write cut short
      {data / (".search-index.json.tmp-" + hex), false, false, false},
      {data / ("other/.x.tmp-" + hex), false, true, false},          // caches live in the data folder itself
  };
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : entries) write(e.path, "x");
  for (const auto& e : entries) {
    fs::path aged = e.folder ? e.path.parent_path() : e.path;
    if (e.old) fs::last_write_time(aged, hour_ago);
  }

  setup_in(dir);
  for (const auto& e : entries) {
    fs::path checked = e.folder ? e.path.parent_path() : e.path;
    EXPECT_EQ(fs::exists(checked), !e.removed) << checked;
  }
  EXPECT_TRUE(fs::is_directory(root / "inbox/assets"));
  EXPECT_TRUE(fs::exists(data / "history/inbox__a.md"));
}

}  // namespace
}  // namespace tavlo
