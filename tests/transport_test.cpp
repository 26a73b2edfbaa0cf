// The loopback transport: access checks, command calls, static files and the asset path.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

#include "bridge/executor.hpp"
#include "shell/server.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::read;
using test::TempDir;
using test::TestHost;
using test::write;

// What the page's encodeURIComponent makes of a path.
std::string encode_component(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class Transport : public ::testing::Test {
 protected:
  Transport() : th(dir.path()), executor(th.host), server(executor, {0, {th.root(), dir / "Brindlet"}, {}}) {}

  void SetUp() override { ASSERT_EQ(server.start(), ""); }

  std::string host_header() const { return server.address() + ":" + std::to_string(server.port()); }
  httplib::Headers authed(httplib::Headers extra = {}) const {
    extra.emplace("Cookie", server.cookie_name() + "=" + server.secret());
    return extra;
  }
  httplib::Client client() const {
    httplib::Client c(server.address(), server.port());
    c.set_keep_alive(false);
    return c;
  }
  httplib::Result post(const std::string& cmd, const std::string& body, httplib::Headers h) {
    return client().Post(("/ipc/" + cmd).c_str(), h, body, "application/json");
  }

  TempDir dir;
  TestHost th;
  Executor executor;
  Server server;
};

TEST_F(Transport, RequestsWithoutTheCookieOrFromElsewhereRunNothing) {
  const std::string body = R"({"rel":"inbox/x.md","content":"x"})";
  struct Case {
    std::string name;
    httplib::Headers headers;
  };
  const Case cases[] = {
      {"no cookie", {}},
      {"wrong cookie", {{"Cookie", server.cookie_name() + "=0000"}}},
      {"foreign host", authed({{"Host", "evil.example:" + std::to_string(server.port())}})},
      {"foreign origin", authed({{"Origin", "http://evil.example"}})},
      {"null origin", authed({{"Origin", "null"}})},
      {"other port origin", authed({{"Origin", "http://" + server.address() + ":1"}})},
      // The page is only ever served under its own address; other loopback names are strangers.
      {"127.0.0.1 host", authed({{"Host", "127.0.0.1:" + std::to_string(server.port())}})},
      {"localhost host", authed({{"Host", "localhost:" + std::to_string(server.port())}})},
      {"localhost origin", authed({{"Origin", "http://localhost:" + std::to_string(server.port())}})},
  };
  for (const auto& c : cases) {
    auto res = post("write_file", body, c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
  }
  EXPECT_FALSE(fs::exists(th.root() / "inbox/x.md"));

  auto ok = post("write_file", body, authed({{"Origin", "http://" + host_header()}}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(read(th.root() / "inbox/x.md"), "x");
}

TEST_F(Transport, LaunchAddressSetsAStrictHttpOnlyCookie) {
  EXPECT_EQ(server.launch_url().rfind("http://" + host_header() + "/?launch=", 0), 0u);
  EXPECT_GE(server.secret().size(), 32u);
  auto res = client().Get(("/?launch=" + server.secret()).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  auto cookie = res->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find(server.cookie_name() + "=" + server.secret()), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(client().Get("/?launch=guess")->status, 403);
  EXPECT_EQ(client().Get("/")->status, 403);
  auto page = client().Get("/", authed());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
}

TEST_F(Transport, CommandAnswers) {
  auto list = post("list_all", "", authed());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(json::parse(list->body), json::parse("[[],[]]"));

  // Answers are never compressed, even when the browser offers to decode them.
  auto plain = post("list_all", "", authed({{"Accept-Encoding", "gzip, deflate, br"}}));
  EXPECT_EQ(plain->status, 200);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));

  auto unknown = post("no_such_command", "{}", authed());
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(json::parse(unknown->body), "unknown command: no_such_command");

  auto bad = post("write_file", R"({"rel":"a.md"})", authed());
  EXPECT_EQ(bad->status, 400);
  EXPECT_TRUE(json::parse(bad->body).is_string());

  auto refused = post("write_file", R"({"rel":"../a.md","content":""})", authed());
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(json::parse(refused->body), "invalid path: ../a.md");

  auto garbage = post("write_file", "{not json", authed());
  EXPECT_EQ(garbage->status, 400);
}

// The listing goes out in pieces while the library is walked: it must still be
// exactly the command's answer, one entry a line, and bad arguments still fail.
TEST_F(Transport, ListingIsStreamedAsTheCommandsAnswer) {
  std::string big(700 * 1024, 'x');  // more than one piece on its own
  write(th.root() / "inbox" / "big.md", "---\ntitle: Big\n---\n" + big);
  for (int i = 0; i < 300; ++i) write(th.root() / "n" / ("note-" + std::to_string(i) + ".md"), "line \"" + std::to_string(i) + "\"\n\u0627");
  write(th.root() / ".trash" / "gone.md", "bye");

  auto res = post("list_all", "{}", authed());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  Call call;
  call.command = "list_all";
  EXPECT_EQ(json::parse(res->body), dispatch(th.host, call).value());
  auto listing = json::parse(res->body);
  EXPECT_EQ(listing[0].size(), 302u);

  // One entry a line, between the opening and the folder list.
  size_t lines = 0;
  for (size_t at = 0; (at = res->body.find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 303u);
  EXPECT_EQ(res->body.rfind("[[\n{\"rel\":", 0), 0u);

  auto bad = post("list_all", "[1]", authed());
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json::parse(bad->body), "invalid args for command `list_all`: arguments must be an object");
}

TEST_F(Transport, SaveImageTakesARawBody) {
  auto raw = client().Post("/ipc/save_image", authed({{"dir", "%E2%9C%93"}, {"name", "shot.png"}}),
                           std::string("\x89PNG\r\n\0", 7), "application/octet-stream");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 200) << raw->body;
  EXPECT_EQ(json::parse(raw->body), "assets/shot.png");
  EXPECT_EQ(read(th.root() / "\xE2\x9C\x93/assets/shot.png"), std::string("\x89PNG\r\n\0", 7));

  // Decoded exactly once: a literal "%41" in the name stays "%41" and is then refused.
  auto literal = client().Post("/ipc/save_image", authed({{"dir", "100%"}, {"name", "%2541.png"}}), "x",
                               "application/octet-stream");
  EXPECT_EQ(json::parse(literal->body), "invalid image name");
  auto spaced = client().Post("/ipc/save_image", authed({{"dir", "a%20b"}, {"name", "ok.png"}}), "x",
                              "application/octet-stream");
  EXPECT_EQ(spaced->status, 200);
  EXPECT_TRUE(fs::exists(th.root() / "a b/assets/ok.png"));

  auto as_json = post("save_image", R"({"dir":"x","name":"y.png"})", authed());
  EXPECT_EQ(as_json->status, 400);
  EXPECT_EQ(json::parse(as_json->body), "expected raw image data");
}

TEST_F(Transport, AssetsOnlyFromTheNotesTrees) {
  write(th.root() / "inbox/assets/pic one.png", "PIC");
  write(dir / "Brindlet/old/assets/o.png", "OLD");
  write(dir / "secret.txt", "SECRET");
  fs::create_symlink(dir / "secret.txt", th.root() / "inbox/assets/link.png");
  fs::create_directory_symlink(dir.path(), th.root() / "escape");
  auto get = [&](const fs::path& p) {
    return client().Get(("/asset/" + encode_component(p.string())).c_str(), authed());
  };
  auto pic = get(th.root() / "inbox/assets/pic one.png");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->status, 200);
  EXPECT_EQ(pic->body, "PIC");
  EXPECT_EQ(pic->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(get(dir / "Brindlet/old/assets/o.png")->body, "OLD");

  for (const fs::path& p : {dir / "secret.txt", th.root() / "../secret.txt", th.root() / "inbox/../../secret.txt",
                            th.root() / "inbox/assets/link.png", th.root() / "escape/secret.txt",
                            fs::path("/etc/hostname"), th.root() / "inbox", th.root() / "missing.png",
                            dir / "missing-outside.png"}) {
    auto res = get(p);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << p;
    EXPECT_EQ(res->body.find("SECRET"), std::string::npos);
  }
  EXPECT_EQ(client().Get(("/asset/" + encode_component((th.root() / "inbox/assets/pic one.png").string())).c_str())->status, 403);
}

// A file in the notes folder may come from anywhere: served under the app's
// origin it must not run as the app. Pictures, sounds and films show inline;
// everything else is a download; all of it in a sandbox without scripts.
TEST_F(Transport, AssetAnswersAreSandboxedAndOnlyMediaShowInline) {
  struct Case {
    std::string name, type;
    bool shown;
  };
  const Case cases[] = {
      {"p.png", "image/png", true},
      {"d.svg", "image/svg+xml", true},
      {"s.mp3", "audio/mpeg", true},
      {"v.webm", "video/webm", true},
      {"page.html", "text/html; charset=utf-8", false},
      {"PAGE.HTM", "application/octet-stream", false},
      {"note.md", "text/plain; charset=utf-8", false},
      {"data.json", "application/json", false},
      {"noext", "application/octet-stream", false},
  };
  for (const auto& c : cases) {
    write(th.root() / "work" / c.name, "<script>parent.postMessage(1,'*')</script>");
    auto res = client().Get(("/asset/" + encode_component((th.root() / "work" / c.name).string())).c_str(), authed());
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.name;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "sandbox") << c.name;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_EQ(res->get_header_value("Content-Disposition"), c.shown ? "" : "attachment; filename*=UTF-8''" + c.name)
        << c.name;
  }
}

// A raw connection to the server that sends what it is given, and nothing on its own.
class RawClient {
 public:
  RawClient(const std::string& address, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0; }
  // Everything the server sends until it closes the connection.
  std::string read_all() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // True when the server closes the connection within `seconds`.
  bool closed_within(int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;  // timed out: still open
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The download's name travels percent-encoded: no byte of a file name can end
// the header early or add one.
TEST_F(Transport, DownloadNamesCannotShapeTheHeader) {
  const fs::path file = th.root() / "work/a \"b\"; x=y.txt";
  write(file, "text");
  RawClient raw(server.address(), server.port());
  ASSERT_TRUE(raw.connected());
  raw.send("GET /asset/" + encode_component(file.string()) + " HTTP/1.1\r\nHost: " + host_header() +
           "\r\nCookie: " + server.cookie_name() + "=" + server.secret() + "\r\nConnection: close\r\n\r\n");
  std::string answer = raw.read_all();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\r\nContent-Disposition: attachment; filename*=UTF-8''a%20%22b%22%3B%20x%3Dy.txt\r\n"),
            std::string::npos)
      << answer;
}

// Clients that send their request a byte at a time, or stop half-way, must not
// keep the page waiting: they get threads of their own, and a stalled one is
// let go after a few seconds.
TEST_F(Transport, SlowClientsDoNotHoldUpThePage) {
  const std::string head = "GET / HTTP/1.1\r\nHost: " + host_header() + "\r\n";
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 24; ++i) {
    slow.push_back(std::make_unique<RawClient>(server.address(), server.port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send(head);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : slow) c->send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let them all be taken up
  auto started = std::chrono::steady_clock::now();
  auto page = client().Get("/", authed());
  auto waited = std::chrono::steady_clock::now() - started;
  stop = true;
  trickle.join();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_LT(waited, std::chrono::seconds(2));

  RawClient stalled(server.address(), server.port());
  ASSERT_TRUE(stalled.connected());
  stalled.send(head);
  EXPECT_TRUE(stalled.closed_within(8));
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// Each start serves under a loopback address of its own, never 127.0.0.1, so the
// launch cookie is never sent to another server on the machine.
TEST(TransportPorts, EachStartGetsItsOwnLoopbackAddress) {
  test::TempDir dir;
  test::TestHost th(dir.path());
  Executor executor(th.host);
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    Server s(executor, {0, {}, {}});
    ASSERT_EQ(s.start(), "");
    EXPECT_TRUE(s.address().rfind("127.", 0) == 0 && s.address() != "127.0.0.1") << s.address();
    seen.insert(s.address());
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST(TransportPorts, EachServerOwnsItsPortAlone) {
  test::TempDir dir;
  test::TestHost th(dir.path());
  Executor executor(th.host);
  Server first(executor, {0, {}, {}});
  Server second(executor, {0, {}, {}});
  ASSERT_EQ(first.start(), "");
  ASSERT_EQ(second.start(), "");
  EXPECT_NE(first.port(), second.port());
  httplib::Client c(first.address(), first.port());
  for (int i = 0; i < 4; ++i) {
    auto res = c.Post("/ipc/root_path", {{"Cookie", first.cookie_name() + "=" + first.secret()}}, "{}",
                      "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // --port on a port taken on every loopback address (a wildcard bind) is refused, never shared.
  httplib::Server holder;
  int taken = holder.bind_to_any_port("0.0.0.0");
  ASSERT_GT(taken, 0);
  Server same(executor, {taken, {}, {}});
  EXPECT_NE(same.start(), "");
}

// The page comes with the stored theme on its root, so its first frame has the user's colours.
TEST(TransportPage, ServedWithTheStoredTheme) {
  test::TempDir dir;
  test::TestHost th(dir.path());
  Executor executor(th.host);
  std::string theme = "light";
  Server s(executor, {0, {}, [&theme] { return theme; }});
  ASSERT_EQ(s.start(), "");
  httplib::Client c(s.address(), s.port());
  c.set_keep_alive(false);
  httplib::Headers cookie = {{"Cookie", s.cookie_name() + "=" + s.secret()}};
  auto page = c.Get("/", cookie);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(R"(<html lang="en" data-theme="light")"), std::string::npos);
  theme = "\"><script>";
  page = c.Get("/", cookie);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_EQ(page->body.find("\"><script>"), std::string::npos);
}

}  // namespace
}  // namespace tavlo
