// The application icon of the window, from the drawing the build embedded.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk_shell.hpp"

// Decodes the PNG bytes lying between two linked-in symbols and makes the result the window's
// icon; if decoding fails, the window's icon is left as it was.
extern "C" const unsigned char tavlo_window_icon[];
extern "C" const unsigned char tavlo_window_icon_end[];

namespace tavlo::gtk {

void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  gsize size = static_cast<gsize>(tavlo_window_icon_end - tavlo_window_icon);
  if (gdk_pixbuf_loader_write(loader, tavlo_window_icon, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this pixbuf, so the window must take its own reference before the loader is
    // released below.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace tavlo::gtk
