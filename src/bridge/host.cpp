/*
 * Builds the Host handed to command handlers from the real clock and desktop opener, leaving
 * own_changes empty, so the executor dispatches Writes-lane calls directly.
 */
#include <chrono>

#include "bridge/host.hpp"
#include "lib/desktop.hpp"

namespace tavlo {

std::uint64_t system_now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Host make_host(SharedState state) {
  Host h;
  h.state = std::move(state);
  h.now_ms = system_now_ms;
  h.open_folder = open_with_desktop;
  return h;
}

}  // namespace tavlo
