// What every command handler receives: the shared folders of this run and the
// few outside effects (clock, desktop opener) that tests replace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tavlo {

namespace fs = std::filesystem;

// Installed once by the setup step and never changed afterwards, so any thread may read it.
struct SharedState {
  fs::path notes_root;
  fs::path backups_dir;
  fs::path history_dir;
  fs::path settings_file;  // the page's stored keys
  // The search worker's saved index: a cache of its work, checked note by note
  // when read back, so losing or damaging it costs only time.
  fs::path search_index_file;
  // The heads of the last heads listing (see store::list_heads), a cache too.
  fs::path heads_cache_file;
  // The page's first screen of the library, drawn at the next start while the
  // library is unchanged (see store::read_first_screen), a cache too.
  fs::path first_screen_file;
};

struct Host {
  SharedState state;
  // Milliseconds since 1970 (0 before it); replaced by tests that need a fixed clock.
  std::function<std::uint64_t()> now_ms;
  // Opens a folder in the desktop's file manager without waiting for it.
  std::function<std::error_code(const fs::path&)> open_folder;
  // Runs a step that changes the notes root so that its changes are not reported
  // as outside ones (the watcher's business). Empty: the step just runs.
  std::function<void(const std::function<void()>&)> own_changes;
};

// A Host wired to the real clock and the real desktop.
Host make_host(SharedState state);

std::uint64_t system_now_ms();

}  // namespace tavlo
