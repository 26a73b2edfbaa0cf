// Watching the notes root for changes made by other programs (an editor in a
// terminal, a hand-run pull, a sync client), so the page can follow them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlo::store {

namespace fs = std::filesystem;

struct ChangedNote {
  std::string rel;
  std::string content;
  std::uint64_t modified_ms = 0;
};

// One coalesced burst of outside changes, already checked against the disk:
// every rel below is as the listing would give it now.
struct Changes {
  // Changes were lost (a full event queue, a folder that could not be watched):
  // only a whole new listing is right. The other fields may then be empty.
  bool rescan = false;
  std::vector<ChangedNote> notes;  // created or changed, with their text
  std::vector<std::string> removed;  // notes no longer listed
  std::vector<std::string> folders_added;
  // Folders gone together with everything inside them (`.trash` included).
  std::vector<std::string> folders_removed;

  bool empty() const {
    return !rescan && notes.empty() && removed.empty() && folders_added.empty() && folders_removed.empty();
  }
};

// The changes as one JSON object: {"notes":[{rel, content, modified_ms}],
// "removed":[...], "folders_added":[...], "folders_removed":[...], "rescan":bool}.
std::string changes_json(const Changes& changes);

struct WatchOptions {
  // A burst ends after this long without a new event ...
  std::chrono::milliseconds quiet{150};
  // ... or this long after it began, whichever comes first.
  std::chrono::milliseconds longest{750};
};

class Watcher {
 public:
  // `deliver` runs on the watcher's own thread, once a burst is over; it must not block.
  using Deliver = std::function<void(Changes)>;

  Watcher(fs::path root, Deliver deliver, WatchOptions options = {});
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Starts watching every folder the listing walks. Error text when the system
  // offers no watching at all; a reached watch limit is no error (see complete()).
  std::string start();

  // Runs `step`, from any thread but the watcher's. What it changes in the notes
  // root is the host's own doing and is not delivered; outside changes made
  // before it are. One step at a time.
  void own(const std::function<void()>& step);

  // False once a folder could not be watched (the system's limit): changes there
  // go unnoticed, and the page falls back to reading the library when asked.
  bool complete() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::store
