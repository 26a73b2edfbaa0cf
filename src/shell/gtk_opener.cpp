// The opener: which URLs leave the application for the desktop's handler, and
// the navigation policy that keeps the web view on the application itself.
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {
namespace {

constexpr std::array<std::string_view, 4> kHandedOver = {"http", "https", "mailto", "tel"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return text;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// Strict parse, escapes left as they are: a URL with spaces or control
// characters is refused rather than repaired into something else.
UriPtr parse(const std::string& text) {
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

// scheme://host:port of an absolute http(s) URI, lower case; empty for anything else.
std::string origin_of(const std::string& text) {
  UriPtr uri = parse(text);
  if (!uri) return {};
  std::string scheme = lower(g_uri_get_scheme(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  if ((scheme != "http" && scheme != "https") || !host || !*host) return {};
  int port = g_uri_get_port(uri.get());
  if (port < 0) port = scheme == "http" ? 80 : 443;
  return scheme + "://" + lower(host) + ":" + std::to_string(port);
}

bool starts_with_document(std::string_view uri, std::string_view document) {
  if (uri.size() < document.size() || lower(std::string(uri.substr(0, document.size()))) != document) return false;
  return uri.size() == document.size() || uri[document.size()] == '?' || uri[document.size()] == '#';
}

void hand_over(const std::string& uri) {
  // Nobody waits for a navigation's outcome, so a failure to open has no one to tell.
  if (check_external_url(uri).empty()) open_external(uri, [](std::string) {});
}

}  // namespace

std::string check_external_url(const std::string& url) {
  const std::string refused = "cannot open " + url + ": only http, https, mailto and tel links open outside TAVLO";
  // The page hands over serialised URLs, which are printable ASCII; anything
  // else would be read differently by whichever program opens it.
  bool printable = std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
  UriPtr uri = printable ? parse(url) : nullptr;
  if (!uri) return "invalid URL: " + url;
  std::string scheme = lower(g_uri_get_scheme(uri.get()));
  if (std::find(kHandedOver.begin(), kHandedOver.end(), scheme) == kHandedOver.end()) return refused;
  if ((scheme == "http" || scheme == "https") && origin_of(url).empty()) return "invalid URL: " + url;
  return {};
}

void open_external(const std::string& url, std::function<void(std::string)> done) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
  auto* pending = new std::function<void(std::string)>(std::move(done));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*done)("");
        std::string text = error ? error->message : "the desktop could not open the link";
        g_clear_error(&error);
        (*done)(text);
      },
      pending);
  g_object_unref(launch);
}

bool inside_origin(const std::string& uri, const std::string& origin) {
  // Frames the page builds itself carry its origin without naming it.
  if (starts_with_document(uri, "about:blank") || starts_with_document(uri, "about:srcdoc")) return true;
  std::string_view rest = uri;
  if (rest.size() > 5 && lower(std::string(rest.substr(0, 5))) == "blob:") rest.remove_prefix(5);
  std::string own = origin_of(std::string(rest));
  return !own.empty() && own == origin_of(origin);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  auto& shell = *static_cast<Shell*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = target ? target : "";
  bool inside = inside_origin(uri, shell.origin) ||
                (!shell.old_origin.empty() && inside_origin(uri, shell.old_origin));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && inside) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // There is only ever the one window: other places belong to the desktop's handler.
  if (!inside) hand_over(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace tavlo::gtk
