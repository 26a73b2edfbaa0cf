// The page's stored keys in the host's settings file: reading, writing, damage and the takeover.
#include <gtest/gtest.h>

#include "settings/settings.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::read;
using test::TempDir;
using test::TestHost;
using test::write;

TEST(SettingsFile, RoundTripThroughTheBridge) {
  TempDir dir;
  TestHost th(dir.path());
  const fs::path file = th.host.state.settings_file;

  auto nothing = th.call("read_settings");
  ASSERT_TRUE(nothing.is_ok());
  EXPECT_TRUE(nothing.value().is_null()) << "no file yet means nothing stored";

  const std::string record = R"({"editorFontSize":18,"family":"acrylic","previewFontSize":15.5})";
  ASSERT_TRUE(th.call("write_setting", {{"key", "theme"}, {"value", "light"}}).is_ok());
  ASSERT_TRUE(th.call("write_setting", {{"key", "settings"}, {"value", record}}).is_ok());
  ASSERT_TRUE(th.call("write_setting", {{"key", "collapsed-notebooks"}, {"value", R"(["a/b"])"}}).is_ok());
  ASSERT_TRUE(th.call("write_setting", {{"key", "theme"}, {"value", "dark"}}).is_ok());

  auto back = th.call("read_settings").value();
  EXPECT_EQ(back["theme"], "dark");
  EXPECT_EQ(json::parse(back["settings"].get<std::string>()), json::parse(record));
  EXPECT_EQ(back["collapsed-notebooks"], R"(["a/b"])");
  // Readable on disk: the record is an object there, not a quoted text, and keys keep their order.
  json on_disk = json::parse(read(file));
  EXPECT_EQ(on_disk["settings"]["editorFontSize"], 18);
  EXPECT_LT(read(file).find("\"theme\""), read(file).find("\"settings\""));
  // Nothing but the file itself is left in its folder (the temporary file was renamed over it).
  int entries = 0;
  for (auto& e : fs::directory_iterator(file.parent_path())) entries += e.exists();
  EXPECT_EQ(entries, 1);

  auto bad = th.call("write_setting", {{"key", "theme"}});
  EXPECT_FALSE(bad.is_ok());
  EXPECT_NE(bad.error().find("value"), std::string::npos);
}

TEST(SettingsFile, DamagedFileGivesDefaultsAndIsKeptAside) {
  TempDir dir;
  const fs::path file = settings::settings_file(dir / "config");
  for (const std::string damaged : {"{\"theme\": \"dark\"", "[1, 2]", ""}) {
    write(file, damaged);
    auto got = settings::read_settings(file);
    ASSERT_TRUE(got.is_ok()) << damaged;
    EXPECT_EQ(got.value(), json::object()) << damaged;

    ASSERT_TRUE(settings::write_setting(file, "mode", "split").is_ok()) << damaged;
    EXPECT_EQ(read(fs::path(file.native() + ".damaged")), damaged);
    EXPECT_EQ(settings::read_settings(file).value(), json({{"mode", "split"}}));
  }
}

TEST(SettingsFile, KeysThePageDidNotWriteAreKept) {
  TempDir dir;
  const fs::path file = settings::settings_file(dir / "config");
  write(file, R"({"note": 42, "theme": "light", "settings": {"math": false}})");
  ASSERT_TRUE(settings::write_setting(file, "theme", "dark").is_ok());
  json on_disk = json::parse(read(file));
  EXPECT_EQ(on_disk["note"], 42);
  EXPECT_EQ(on_disk["theme"], "dark");
  EXPECT_EQ(on_disk["settings"], json({{"math", false}}));
  // A hand-written number is no text the page stored: kept, not answered.
  EXPECT_FALSE(settings::read_settings(file).value().contains("note"));
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  const fs::path file = settings::settings_file(dir / "config");
  ASSERT_TRUE(settings::write_setting(file, "theme", "light").is_ok());
  const std::string before = read(file);
  fs::permissions(file.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
  auto out = settings::write_setting(file, "theme", "dark");
  fs::permissions(file.parent_path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(out.is_ok());
  EXPECT_NE(out.error().find("(os error"), std::string::npos);
  EXPECT_EQ(read(file), before);
}

TEST(SettingsFile, TakeOverHappensOnlyWhileNothingIsStored) {
  TempDir dir;
  const fs::path file = settings::settings_file(dir / "config");
  json old = {{"theme", "light"}, {"settings", R"({"editorFontSize":20})"}, {"bogus", 3}};
  EXPECT_EQ(settings::take_over(file, old).value(), true);
  auto got = settings::read_settings(file).value();
  EXPECT_EQ(got["theme"], "light");
  EXPECT_EQ(json::parse(got["settings"].get<std::string>())["editorFontSize"], 20);
  EXPECT_FALSE(got.contains("bogus"));

  EXPECT_EQ(settings::take_over(file, {{"theme", "dark"}}).value(), false);
  EXPECT_EQ(settings::read_settings(file).value()["theme"], "light");
}

// The theme the page is served with: only the two the page knows, whatever the file holds.
TEST(SettingsFile, StoredThemeIsDarkLightOrNothing) {
  TempDir dir;
  const fs::path file = settings::settings_file(dir / "config");
  EXPECT_EQ(settings::stored_theme(file), "");
  const std::pair<std::string, std::string> cases[] = {
      {R"({"theme":"light"})", "light"},
      {R"({"theme":"dark","settings":"{}"})", "dark"},
      {R"({"theme":"\"><script>x</script>"})", ""},
      {R"({"theme":3})", ""},
      {R"({"settings":"{}"})", ""},
      {"not json", ""},
  };
  for (const auto& [text, theme] : cases) {
    write(file, text);
    EXPECT_EQ(settings::stored_theme(file), theme) << text;
  }
}

}  // namespace
}  // namespace tavlo
