// The window's opener rules: which links leave for the desktop and which
// places the web view may show.
#include <gtest/gtest.h>

#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {
namespace {

TEST(Opener, HandsOverOnlyWebMailAndPhoneLinks) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"tel:+15551234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.com/file", false},
      {"smb://server/share", false},
      {"/relative/path", false},
      {"", false},
      {"https://", false},
      {"http:no-host", false},
      {"https://exa mple.com/", false},
      {"https://example.com/\n--flag", false},
      {"https://example.com/caf\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    std::string why = check_external_url(c.url);
    EXPECT_EQ(why.empty(), c.allowed) << c.url << " -> " << why;
  }
}

TEST(Opener, RefusalNamesTheUrl) {
  EXPECT_EQ(check_external_url("file:///etc/passwd"),
            "cannot open file:///etc/passwd: only http, https, mailto and tel links open outside TAVLO");
  EXPECT_EQ(check_external_url("not a url"), "invalid URL: not a url");
}

TEST(Opener, ViewStaysOnTheApplicationsOrigin) {
  const std::string origin = "http://127.0.0.1:4567";
  struct Case {
    std::string uri;
    bool inside;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4567/", true},
      {"http://127.0.0.1:4567/?launch=abc", true},
      {"http://127.0.0.1:4567/assets/index.js#x", true},
      {"blob:http://127.0.0.1:4567/0b4c-11", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:blank#top", true},
      {"http://127.0.0.1:4568/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:4567/", false},
      {"http://localhost:4567/", false},
      {"http://127.0.0.1:4567@evil.example/", false},
      {"http://127.0.0.1:4567.evil.example/", false},
      {"http://evil.example/?u=http://127.0.0.1:4567/", false},
      {"blob:https://evil.example/1", false},
      {"about:blankly", false},
      {"about:config", false},
      {"data:text/html,hi", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(inside_origin(c.uri, origin), c.inside) << c.uri;
}

}  // namespace
}  // namespace tavlo::gtk
