// What the frameless window still takes from a frame: resizing from its edges
// and corners (a few pixels of grip, the matching cursors) and Ctrl+Q.
#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {
namespace {

constexpr int kGrip = 6;      // pixels along each edge
constexpr int kCornerGrip = 16;  // corners are easier to hit a little larger

// The edge under the pointer at x, y inside a window of width by height; false when none.
bool edge_at(int width, int height, double x, double y, GdkWindowEdge& edge) {
  bool left = x < kGrip, right = x >= width - kGrip, top = y < kGrip, bottom = y >= height - kGrip;
  bool near_left = x < kCornerGrip, near_right = x >= width - kCornerGrip;
  bool near_top = y < kCornerGrip, near_bottom = y >= height - kCornerGrip;
  if ((top && near_left) || (left && near_top)) return edge = GDK_WINDOW_EDGE_NORTH_WEST, true;
  if ((top && near_right) || (right && near_top)) return edge = GDK_WINDOW_EDGE_NORTH_EAST, true;
  if ((bottom && near_left) || (left && near_bottom)) return edge = GDK_WINDOW_EDGE_SOUTH_WEST, true;
  if ((bottom && near_right) || (right && near_bottom)) return edge = GDK_WINDOW_EDGE_SOUTH_EAST, true;
  if (top) return edge = GDK_WINDOW_EDGE_NORTH, true;
  if (bottom) return edge = GDK_WINDOW_EDGE_SOUTH, true;
  if (left) return edge = GDK_WINDOW_EDGE_WEST, true;
  if (right) return edge = GDK_WINDOW_EDGE_EAST, true;
  return false;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  return "default";
}

// Edges grip only while the window has edges to move: not maximized, tiled or full screen.
bool resizable_now(Shell& shell) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(shell.window));
  if (!surface) return false;
  auto state = gdk_window_get_state(surface);
  return !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED));
}

bool edge_of_event(Shell& shell, GtkWidget* view, double x, double y, GdkWindowEdge& edge) {
  if (!resizable_now(shell)) return false;
  return edge_at(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), x, y, edge);
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GdkWindowEdge edge;
  bool on_edge = !(event->state & GDK_BUTTON1_MASK) && edge_of_event(shell, view, event->x, event->y, edge);
  GdkWindow* surface = gtk_widget_get_window(view);
  if (on_edge) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(surface), cursor_name(edge));
    gdk_window_set_cursor(surface, cursor);
    if (cursor) g_object_unref(cursor);
    shell.edge_cursor = true;
    return TRUE;  // the page keeps its own cursor away from the grip
  }
  if (shell.edge_cursor) {
    gdk_window_set_cursor(surface, nullptr);
    shell.edge_cursor = false;
  }
  return FALSE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GdkWindowEdge edge;
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (!edge_of_event(shell, view, event->x, event->y, edge)) return FALSE;
  gtk_window_begin_resize_drag(shell.window, edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;  // the press belongs to the frame, not to the page
}

// Ctrl+Q closes like the close button: the page writes its pending edit first.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->type == GDK_KEY_PRESS && mods == GDK_CONTROL_MASK && gdk_keyval_to_lower(event->keyval) == GDK_KEY_q) {
    shell.quit_key_held = true;
    request_close(shell);
    return TRUE;
  }
  // The release of the quit key is not the page's either.
  if (event->type == GDK_KEY_RELEASE && shell.quit_key_held && gdk_keyval_to_lower(event->keyval) == GDK_KEY_q) {
    shell.quit_key_held = false;
    return TRUE;
  }
  // Presses make the text; a release the page never sees (one the input method
  // took) must not hold a close up waiting for it.
  if (event->type == GDK_KEY_PRESS) ++shell.keys_to_page;
  return FALSE;
}

}  // namespace

void attach_frame(Shell& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  // Before the web view's own handlers, so a press on the grip never reaches the page.
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &shell);
  g_signal_connect(shell.window, "key-press-event", G_CALLBACK(on_key), &shell);
  g_signal_connect(shell.window, "key-release-event", G_CALLBACK(on_key), &shell);
}

}  // namespace tavlo::gtk
