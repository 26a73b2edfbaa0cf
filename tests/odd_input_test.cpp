// Hostile names and odd files: every command answers at once, and nothing hangs the host.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/raw_request.hpp"
#include "store/store.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::read;
using test::TempDir;
using test::TestHost;
using test::write;

// Runs `call` on a thread of its own and waits a few seconds at most, so a call
// that never ends fails the test instead of holding the whole suite.
std::optional<Outcome> within_seconds(std::function<Outcome()> call) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto answer = done->get_future();
  std::thread([done, call = std::move(call)] { done->set_value(call()); }).detach();
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

std::string with(char c, std::string_view before, std::string_view after = "") {
  return std::string(before) + c + std::string(after);
}

TEST(OddNames, ControlCharactersAreInvalidPathsForEveryPathTakingCommand) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "inbox/a.md", "a");
  write(th.root() / ".trash/t.md", "t");
  fs::create_directories(th.root() / "work");

  // Each command with one argument spoilt; the others are sound.
  struct Case {
    std::string command;
    std::string key;  // the spoilt argument
    json args;        // the sound ones
  };
  const Case cases[] = {
      {"write_file", "rel", {{"content", "x"}}},
      {"create_note", "dir", {{"stem", "n"}, {"content", "x"}}},
      {"create_note", "stem", {{"dir", "inbox"}, {"content", "x"}}},
      {"create_notebook", "rel", json::object()},
      {"move_file", "rel", {{"toDir", "work"}}},
      {"move_file", "toDir", {{"rel", "inbox/a.md"}}},
      {"move_path", "from", {{"to", "work2"}}},
      {"move_path", "to", {{"from", "work"}}},
      {"trash_dir", "rel", json::object()},
      {"delete_forever", "rel", json::object()},
      {"snapshot", "rel", {{"content", "x"}, {"force", true}}},
      {"list_history", "rel", json::object()},
      {"read_history", "rel", {{"id", 1}}},
  };
  // A NUL at the start, at the end of a folder name, after "..", inside a name;
  // other control characters in names that would otherwise be fine.
  const std::string bad[] = {
      std::string(1, '\0'), with('\0', "inbox"), with('\0', ".."), with('\0', ".trash/t", ".md"),
      with('\0', "inbox/a.md", "/../../x"), with('\x01', "inbox/a"), with('\n', "work"), with('\x1f', "x"),
      with('\x7f', "x"), with('\t', "inbox/a", ".md"),
  };
  for (const auto& c : cases) {
    for (const auto& name : bad) {
      json args = c.args;
      args[c.key] = name;
      auto out = within_seconds([&th, command = c.command, args] { return th.call(command, args); });
      std::string what = c.command + " " + c.key + " " + json(name).dump();
      ASSERT_TRUE(out.has_value()) << what << " did not answer";
      ASSERT_FALSE(out->is_ok()) << what;
      // The trash rule of trash_dir is checked before the path.
      bool trash_rule = c.command == "trash_dir" && name.starts_with(".trash/");
      EXPECT_EQ(out->error(), trash_rule ? "invalid notebook" : "invalid path: " + name) << what;
    }
  }

  // The image's folder arrives in a header: %00 decodes to a NUL.
  for (std::string dir : {"%00", "inbox%00", "..%00", "a%0Ab"}) {
    Call c;
    c.command = "save_image";
    c.raw_body = true;
    c.body = "PNG";
    c.headers = {{"dir", dir}, {"name", "x.png"}};
    auto out = within_seconds([&th, c] { return dispatch(th.host, c); });
    ASSERT_TRUE(out.has_value()) << dir;
    EXPECT_EQ(out->error(), "invalid path: " + decode_header_value(dir) + "/assets") << dir;
  }

  // Absolute paths may hold any byte a file name can; a NUL is refused, since the
  // file opened would not be the one named.
  std::string cut = (tmp / "out.html").string() + std::string(1, '\0') + "/x";
  auto saved = within_seconds([&] { return th.call("save_text", {{"path", cut}, {"content", "x"}}); });
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->error(), "invalid path: " + cut);
  EXPECT_FALSE(fs::exists(tmp / "out.html"));
  auto readback = within_seconds([&] { return th.call("read_text", {{"path", (th.root() / "inbox/a.md").string() + std::string(1, '\0')}}); });
  ASSERT_TRUE(readback.has_value());
  EXPECT_FALSE(readback->is_ok());

  // Nothing was written, moved or trashed.
  auto listing = th.call("list_all").value();
  EXPECT_EQ(listing[0].size(), 2u);
  EXPECT_EQ(listing[1], json::array({"inbox", "work"}));
  EXPECT_EQ(read(th.root() / "inbox/a.md"), "a");
}

TEST(OddFiles, TheListingSkipsFifosSocketsAndDanglingLinksAtOnce) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "inbox/a.md", "a");
  ASSERT_EQ(::mkfifo((th.root() / "inbox/pipe.md").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((tmp / "elsewhere-pipe").c_str(), 0644), 0);
  fs::create_symlink(tmp / "elsewhere-pipe", th.root() / "linked-pipe.md");
  fs::create_symlink("gone.md", th.root() / "inbox/ghost.md");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = (th.root() / "inbox/sock.md").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  auto out = within_seconds([&] { return th.call("list_all"); });
  ::close(sock);
  ASSERT_TRUE(out.has_value()) << "list_all did not answer";
  EXPECT_EQ(out->value(), json::parse(R"([[{"rel":"inbox/a.md","content":"a","modified_ms":)" +
                                      std::to_string(out->value()[0][0]["modified_ms"].get<std::uint64_t>()) +
                                      R"(}],["inbox"]])"));

  // Importing a fifo nobody writes to answers at once as well.
  auto imported = within_seconds([&] { return th.call("read_text", {{"path", (tmp / "elsewhere-pipe").string()}}); });
  ASSERT_TRUE(imported.has_value()) << "read_text did not answer";
}

TEST(OddNames, TheSearchForAFreeNameEnds) {
  // A folder where every candidate name is taken answers an error instead of
  // searching for ever; a dangling link takes its name.
  TempDir tmp;
  fs::create_directories(tmp / "d");
  fs::create_symlink("nowhere", tmp / "d/n.md");
  EXPECT_EQ(store::unique_note_path(tmp / "d", "n"), std::optional<fs::path>(tmp / "d/n-2.md"));
  unsigned asked = 0;
  EXPECT_EQ(store::first_free_path([&](unsigned) {
              ++asked;
              return tmp.path();
            }),
            std::nullopt);
  EXPECT_EQ(asked, store::kMaxFreeNameTries);
}

}  // namespace
}  // namespace tavlo
