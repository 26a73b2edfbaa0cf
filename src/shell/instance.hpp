// One running copy per notes root: the first start claims it; a later start
// finds the running one and hands over to it instead of starting a host.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace tavlo {

// Held by the running copy for its whole life. The claim is an advisory lock
// on a file in the user's runtime folder, so the kernel drops it with the
// process: a crashed run never blocks a new start.
class Instance {
 public:
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Starts answering later starts: each one receives `launch_url` and then
  // `on_visit` runs (on a thread of its own). Answers an error text or "".
  std::string serve(const std::string& launch_url, std::function<void()> on_visit);

  struct State;
  explicit Instance(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// Another copy runs for the same root; it answered with its launch address.
struct RunningElsewhere {
  std::string launch_url;
};

// Claims `notes_root` for this process. Answers the claim, the running
// copy's address, or an error text (a runtime folder that is not the user's
// own, a running copy that never answers).
std::variant<std::unique_ptr<Instance>, RunningElsewhere, std::string> claim_instance(const std::filesystem::path& notes_root);

}  // namespace tavlo
