// The few operating-system services the host uses beyond files.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

namespace tavlo {

namespace fs = std::filesystem;

// Opens `folder` with the desktop's default file manager, without waiting for it.
// Fails only when the opener program cannot be started.
std::error_code open_with_desktop(const fs::path& folder);

// Known folders, by the XDG conventions: Documents from XDG_DOCUMENTS_DIR in
// user-dirs.dirs, else $HOME/Documents; nullopt when no home is known.
std::optional<fs::path> documents_dir();
// $XDG_DATA_HOME (else ~/.local/share); nullopt when no home is known.
std::optional<fs::path> local_data_dir();
// $XDG_CONFIG_HOME (else ~/.config); nullopt when no home is known.
std::optional<fs::path> config_dir();
fs::path temp_dir();

}  // namespace tavlo

namespace tavlo {

// The whole library travels as one answer of several megabytes after each change.
// Keeping freed large buffers in the heap, instead of returning them to the system,
// spares every reload the cost of faulting fresh pages in again.
void keep_large_buffers();

}  // namespace tavlo
