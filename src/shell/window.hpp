// The desktop window: one frameless, transparent GTK window holding the web view.
#pragma once

#include <string>

namespace tavlo {

// True when a display can be opened for the window.
bool window_available();

// Opens the window on `url` and runs until it is closed; answers the exit code.
int run_window(const std::string& url);

// Brings the window to the front; callable from any thread, does nothing without a window.
void raise_window();

}  // namespace tavlo
