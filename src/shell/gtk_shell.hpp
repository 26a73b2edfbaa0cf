// Internals of the GTK window shell shared by its gtk_*.cpp files: the answer
// to one page call, the window state the ops act on, and the pieces each file offers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace tavlo::gtk {

using json = nlohmann::json;

// The pending answer to one postMessage from the page. Answers at most once;
// one dropped unanswered (a dialog torn down at exit) answers an error, so no
// promise on the page waits forever. Main thread only.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;
  ~Reply();

  void value(const json& answer);
  void error(const std::string& text);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The window and what the page's calls need from it. Lives for the whole run_window.
struct Shell {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string origin;  // http://127.x.y.z:<port>, the only place the view may show

  // The web view's last primary-button press, for startDragging.
  bool pressed = false;
  guint press_button = 0;
  double press_x_root = 0, press_y_root = 0;
  guint32 press_time = 0;

  // Last size and state reported to the page, so moves alone send nothing.
  int reported_width = -1, reported_height = -1;
  bool reported_maximized = false;

  bool closing = false;
  bool edge_cursor = false;  // a resize cursor is showing over the window's edge
  // Key presses and releases handed to the web view since its page started;
  // the page counts those it has received (kCountKeys), so a close waits for the rest.
  unsigned keys_to_page = 0;
  bool quit_key_held = false;

  // The takeover of older builds' local storage (gtk_legacy.cpp): the host's
  // settings file, the old origin being read (empty: none), and what runs after.
  std::filesystem::path settings_file;
  std::string old_origin;
  int old_port = 0;
  guint old_step = 0;
  std::function<void()> old_done;
};

// gtk_window.cpp
// Calls window.__tavlo.emit(name, payload) in the page; nothing when the page has no hooks yet.
void emit_to_page(Shell& shell, const char* name, const json& payload);
// A close request from any source: lets the page write its pending edit, then quits (at most 2 s later).
void request_close(Shell& shell);

// gtk_messages.cpp
// Runs one page call `message` (an object with `op`) and answers it through `reply`, now or later.
void handle_message(Shell& shell, const json& message, Reply reply);

// gtk_dialogs.cpp: each answers from the dialog's response, never from a nested loop.
// Bad arguments answer an error text at once.
void open_file_dialog(GtkWindow* parent, const json& args, Reply reply);  // string[] or null
void save_file_dialog(GtkWindow* parent, const json& args, Reply reply);  // string or null
void message_box(GtkWindow* parent, const json& args, Reply reply);       // true when OK was chosen

// gtk_frame.cpp
// Resizing from the edges and corners, and Ctrl+Q; call once the view is in the window.
void attach_frame(Shell& shell);

// gtk_legacy.cpp
// While the host keeps no settings yet, reads what older builds kept in the
// window's local storage into the settings file; then runs `then` (at once when
// there is nothing to do).
void take_over_old_storage(Shell& shell, std::function<void()> then);
// The op `oldStorage` of the reading page: { values: { key: text } }.
void on_old_storage(Shell& shell, const json& message, Reply reply);

// gtk_opener.cpp
// Empty when `url` may be handed to the desktop (http:, https:, mailto:, tel:), else why not.
std::string check_external_url(const std::string& url);
// Hands a checked URL to the desktop's default handler; `done` gets "" or the failure text.
void open_external(const std::string& url, std::function<void(std::string)> done);
// True when `uri` stays inside the application: `origin` itself, or a frame
// document that inherits it (about:blank, about:srcdoc, blob: URLs made by the page).
bool inside_origin(const std::string& uri, const std::string& origin);
// The decide-policy handler: keeps the view on `shell.origin`, hands allowed links to the desktop.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer shell);

// Gives the window the application icon (the build's 256 px drawing).
void set_window_icon(GtkWindow* window);

}  // namespace tavlo::gtk
