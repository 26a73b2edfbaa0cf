// The desktop window: one frameless, transparent GTK window holding the web
// view that shows the front end, and the way it closes.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glib-unix.h>

#include "lib/setup.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/window.hpp"

namespace tavlo {
namespace gtk {
namespace {

constexpr int kWidth = 1360, kHeight = 860;
constexpr int kMinWidth = 980, kMinHeight = 620;
constexpr int kCornerRadius = 8;
constexpr guint kCloseBoundMs = 2000;
// Within that bound, the page waits for the keys still on their way until this,
// and for input to settle until that; the rest is left for the writes.
constexpr guint kKeysWaitMs = 1500;
constexpr guint kSettleByMs = 1650;
constexpr const char* kMessageHandler = "tavlo";

Shell the_shell;  // run_window runs once per process

// Counts, from the start of every document, the key presses it has received.
constexpr const char* kCountKeys = R"(window.__tavloKeys = 0;
window.addEventListener('keydown', function () { window.__tavloKeys++; }, true);)";

// The page's pending edit is written by its close handlers; the shell waits for
// them. First the keys the window received before the close request: the web
// view hands them to the page one at a time, and this call overtakes them. The
// waits for keys end in time to leave the writes the rest of the close bound.
std::string before_close_script(unsigned keys) {
  return "const start = Date.now();\n"
         "while ((window.__tavloKeys || 0) < " + std::to_string(keys) + " && Date.now() < start + " +
         std::to_string(kKeysWaitMs) + ")\n"
         "  await (window.__tavlo ? window.__tavlo.pause(5) : new Promise((resolve) => setTimeout(resolve, 5)));\n"
         "if (window.__tavlo) await window.__tavlo.beforeClose(start + " + std::to_string(kSettleByMs) + ");";
}

void quit(Shell& shell) {
  if (!shell.closing || gtk_main_level() == 0) return;
  gtk_main_quit();
}

// Rounded corners: the window's shape leaves out the corner pixels, so the
// desktop shows there with or without a compositor. Square when maximized,
// tiled or full screen, where the corners touch the screen's edges.
void shape_corners(GtkWindow* window, int width, int height) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface) return;
  GdkWindowState state = gdk_window_get_state(surface);
  bool square = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
  if (square || width < 2 * kCornerRadius || height < 2 * kCornerRadius) {
    gtk_widget_shape_combine_region(GTK_WIDGET(window), nullptr);
    return;
  }
  cairo_rectangle_int_t whole = {0, 0, width, height};
  cairo_region_t* region = cairo_region_create_rectangle(&whole);
  for (int row = 0; row < kCornerRadius; ++row) {
    // How far the arc sits from the side on this row, measured at the pixel's centre.
    double r = kCornerRadius, dy = r - row - 0.5;
    int cut = static_cast<int>(std::lround(r - std::sqrt(r * r - dy * dy)));
    if (cut <= 0) continue;
    for (cairo_rectangle_int_t cell : {cairo_rectangle_int_t{0, row, cut, 1}, {width - cut, row, cut, 1},
                                       {0, height - 1 - row, cut, 1}, {width - cut, height - 1 - row, cut, 1}}) {
      cairo_region_subtract_rectangle(region, &cell);
    }
  }
  gtk_widget_shape_combine_region(GTK_WIDGET(window), region);
  cairo_region_destroy(region);
}

void report_size(Shell& shell) {
  int width = 0, height = 0;
  gtk_window_get_size(shell.window, &width, &height);
  bool maximized = gtk_window_is_maximized(shell.window);
  if (width == shell.reported_width && height == shell.reported_height && maximized == shell.reported_maximized) return;
  shell.reported_width = width;
  shell.reported_height = height;
  shell.reported_maximized = maximized;
  shape_corners(shell.window, width, height);
  emit_to_page(shell, "resized", {{"maximized", maximized}});
}

// Files dragged in from other applications: WebKit reads the drag's data when
// it enters; the URIs go to the page once the drop has been handed to it.
struct Drop {
  GdkDragContext* context = nullptr;  // compared only, never dereferenced
  json uris = json::array();
} the_drop;

void on_drag_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint,
                  gpointer) {
  // A drag that started in the page carries its own data.
  if (gtk_drag_get_source_widget(context) == view) return;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  the_drop.context = context;
  the_drop.uris = json::array();
  for (gchar** u = uris; *u; ++u) the_drop.uris.push_back(*u);
  g_strfreev(uris);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer) {
  if (context == the_drop.context && !the_drop.uris.empty()) {
    auto* uris = new json(std::move(the_drop.uris));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) {
          emit_to_page(the_shell, "drop-uris", *static_cast<json*>(p));
          return G_SOURCE_REMOVE;
        },
        uris, [](gpointer p) { delete static_cast<json*>(p); });
  }
  the_drop = Drop{};
  return FALSE;  // WebKit performs the drop itself
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    shell.pressed = true;
    shell.press_button = event->button;
    shell.press_x_root = event->x_root;
    shell.press_y_root = event->y_root;
    shell.press_time = event->time;
  } else if (event->type == GDK_BUTTON_RELEASE && event->button == shell.press_button) {
    shell.pressed = false;
  }
  return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  Reply answer(reply, jsc_value_get_context(value));
  char* text = jsc_value_to_json(value, 0);
  json message = text ? json::parse(text, nullptr, false) : json();
  g_free(text);
  if (message.is_discarded()) {
    answer.error("a call to the window must be a JSON object");
  } else {
    handle_message(*static_cast<Shell*>(data), message, std::move(answer));
  }
  return TRUE;
}

// A GPU the web process could render with: a DRM render node.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const gchar* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

WebKitWebView* make_view(Shell& shell) {
  // The page's storage (its settings live in local storage) sits beside the
  // application's other per-user data. Cookies stay in memory: the launch secret changes every run.
  std::string app(kAppId);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), app.c_str(), "webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), app.c_str(), "webview", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* counter =
      webkit_user_script_new(kCountKeys, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content, counter);
  webkit_user_script_unref(counter);
  std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(context);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Paste in the page's own text menu; the view only ever shows the application's pages.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // The start-up benchmark reads the page's timing lines from the console (written to standard error).
  if (g_getenv("TAVLO_TIMING")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // Without a GPU (a virtual display, a plain virtual machine) composited drawing
  // runs in software and holds the first paint back by seconds; draw directly there.
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  // A new document counts its keys from zero; so does the shell.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->keys_to_page = 0;
                   }),
                   &shell);
  // The page draws its own menu.
  g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                        WebKitHitTestResult*, gpointer) { return TRUE; }),
                   nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), &shell);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), &shell);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &shell);
  return view;
}

GtkWindow* make_window(Shell& shell) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(window), "main");
  gtk_window_set_role(window, "main");
  gtk_window_set_title(window, "TAVLO");
  set_window_icon(window);
  gtk_window_set_default_size(window, kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  // Transparent: an RGBA visual, where the screen has one, and no painted background.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
    gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);

  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     request_close(*static_cast<Shell*>(data));
                     return TRUE;  // closing waits for the page
                   }),
                   &shell);
  g_signal_connect_after(window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                           report_size(*static_cast<Shell*>(data));
                           return FALSE;
                         }),
                         &shell);
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) {
                           report_size(*static_cast<Shell*>(data));
                           return FALSE;
                         }),
                         &shell);
  return window;
}

// http://127.x.y.z:<port>/?launch=... -> http://127.x.y.z:<port>
std::string origin_of_launch(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  auto path = url.find('/', scheme_end + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

gboolean on_stop_signal(gpointer data) {
  request_close(*static_cast<Shell*>(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void emit_to_page(Shell& shell, const char* name, const json& payload) {
  if (!shell.view) return;
  std::string script = "window.__tavlo && window.__tavlo.emit(" + json(name).dump() + ", " +
                       payload.dump(-1, ' ', false, json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(shell.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Asks the page to write its pending edit, counting every key the window has
// taken so far; quits when the page is done.
static gboolean begin_close(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  std::string script = before_close_script(shell.keys_to_page);
  webkit_web_view_call_async_javascript_function(
      shell.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Whether the handlers finished or failed, there is nothing more to wait for.
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        quit(*static_cast<Shell*>(data));
      },
      &shell);
  return G_SOURCE_REMOVE;
}

void request_close(Shell& shell) {
  if (shell.closing) return;
  shell.closing = true;
  // A signal overtakes the keys the display server still holds for the window
  // (a close through the window manager or Ctrl+Q comes after them in its queue).
  // One round trip brings them all in; they are handed on before the close begins.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  gtk_widget_hide(GTK_WIDGET(shell.window));
  for (int i = 0; i < 10000 && gdk_events_pending(); ++i) {
    if (GdkEvent* event = gdk_event_get()) {
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }
  begin_close(&shell);
  g_timeout_add(kCloseBoundMs, [](gpointer data) {
    quit(*static_cast<Shell*>(data));
    return G_SOURCE_REMOVE;
  }, &shell);
}

}  // namespace gtk

void raise_window() {
  g_idle_add(+[](gpointer) -> gboolean {
    if (GtkWindow* window = gtk::the_shell.window) gtk_window_present(window);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

bool window_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return false;
  static bool opened = [] {
    g_set_prgname(std::string(kAppId).c_str());
    g_set_application_name("TAVLO");
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // The class the desktop entry names (the toolkit would capitalise the identifier).
    gdk_set_program_class(std::string(kAppId).c_str());
    return true;
  }();
  return opened;
}

int run_window(const std::string& url, const std::filesystem::path& settings_file) {
  if (!window_available()) {
    std::fprintf(stderr, "error while running TAVLO: no display for the window\n");
    return 1;
  }
  gtk::Shell& shell = gtk::the_shell;
  shell.origin = gtk::origin_of_launch(url);
  shell.settings_file = settings_file;

  // The process blocked the stop signals for its threads; here they become
  // close requests, so the page still writes its pending edit.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(sig, gtk::on_stop_signal, &shell);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);

  shell.window = gtk::make_window(shell);
  shell.view = gtk::make_view(shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  gtk::attach_frame(shell);
  gtk::take_over_old_storage(shell, [&shell, url] { webkit_web_view_load_uri(shell.view, url.c_str()); });
  gtk_widget_show_all(GTK_WIDGET(shell.window));
  gtk_window_present(shell.window);
  gtk_widget_grab_focus(GTK_WIDGET(shell.view));

  gtk_main();

  gtk_widget_destroy(GTK_WIDGET(shell.window));
  shell.view = nullptr;
  shell.window = nullptr;
  return 0;
}

}  // namespace tavlo
