// The desktop window: one frameless, transparent GTK window holding the web view.
#pragma once

#include <filesystem>
#include <string>

namespace tavlo {

// True when a display can be opened for the window.
bool window_available();

// Opens the window on `url` and runs until it is closed; answers the exit code.
// `settings_file` is the host's file of the page's stored keys: while it does not
// exist, what older builds kept in the window's own storage is taken over first.
int run_window(const std::string& url, const std::filesystem::path& settings_file);

// Brings the window to the front; callable from any thread, does nothing without a window.
void raise_window();

}  // namespace tavlo
