// Git sync: keeps the notes root in step with a remote repository by running the
// system's `git` program. Nothing here throws across the boundary; the sync
// answers an Outcome.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/outcome.hpp"

namespace tavlo::git {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Generous enough for a large push over a slow link; only a remote that never
// answers (or a credential prompt that cannot be shown) runs into it.
inline constexpr milliseconds kDefaultTimeLimit = std::chrono::minutes(10);

enum class RunState {
  Ran,         // the program ran to its end; `success` and `text` tell how
  NotStarted,  // it could not be started or waited for; `text` is the I/O error text
  TimedOut,    // it ran past its time limit and was killed with its process group
};

struct GitRun {
  RunState state = RunState::NotStarted;
  bool success = false;  // exit code 0
  // Standard output then standard error, each decoded as UTF-8 with U+FFFD, trimmed.
  std::string text;
  // Standard output exactly as written, for NUL-separated path lists.
  std::string out_bytes;
};

// Runs `git` (found through PATH, no shell) with `args` in `folder` (the current
// directory when empty), with GIT_TERMINAL_PROMPT=0 added to the environment and
// standard input empty. The process gets a session of its own, so it can never
// read a terminal and, past `limit`, it is killed together with its children.
// Any thread may call.
GitRun run_git(const fs::path& folder, const std::vector<std::string>& args,
               milliseconds limit = kDefaultTimeLimit);

// The first line holding "fatal" or "error", else the first line; trimmed.
std::string summarize_git_output(std::string_view text);

// True when `git --version` runs and exits with 0.
bool git_available();

// The time limit for each Git process of a sync started through the command
// table. Any thread may read or change it; tests shorten it.
milliseconds sync_time_limit();
void set_sync_time_limit(milliseconds limit);

// Runs one step of a sync with the notes root to itself: no other command that
// touches the notes runs until the step returns. An empty one runs the step at
// once on the calling thread.
using Exclusive = std::function<void(const std::function<void()>&)>;

// One whole sync of `notes_root` with `remote` on `branch`: commit local changes,
// fetch, rebase (conflicts become "(conflict)" copies, local text wins), push.
// The steps that touch the working tree run through `exclusive`; fetch and push
// do not. Answers {status, message, conflicts}; fails only when a Git process
// cannot be started. Meant for a worker thread: it blocks for as long as Git runs.
Outcome git_sync(const fs::path& notes_root, std::string_view remote, std::string_view branch,
                 std::string_view stamp, const Exclusive& exclusive = {},
                 milliseconds limit = sync_time_limit());

// Ends a rebase or merge that a sync left unfinished in `notes_root` when the
// host stopped in its middle; files changed since keep their current contents.
// Runs Git only when the repository shows such a leftover. Answers an error
// text, empty when there was nothing to do or all went well. Call before any
// command runs.
std::string finish_interrupted_sync(const fs::path& notes_root, milliseconds limit = std::chrono::minutes(2));

}  // namespace tavlo::git
