// What the parts of a sync share: Git in one notes root, and the sync's answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git.hpp"

namespace tavlo::git::detail {

inline constexpr std::string_view kTooLong = "Git took too long and was stopped.";

Outcome answer(std::string_view status, std::string_view message, const std::vector<std::string>& conflicts = {});

// Git run in one notes root with one time limit.
class Repo {
 public:
  Repo(fs::path root, milliseconds limit) : root_(std::move(root)), limit_(limit) {}

  GitRun run(const std::vector<std::string>& args) const { return run_git(root_, args, limit_); }
  const fs::path& root() const { return root_; }
  // The repository's own folder (.git, or where a .git file points); empty when
  // the notes root holds no repository.
  fs::path git_dir() const;

  // The answer that ends the sync when a Git process could not be started or
  // ran out of time; nullopt when it ran (whatever its exit code).
  static std::optional<Outcome> stop(const GitRun& r, const std::vector<std::string>& conflicts = {});

 private:
  fs::path root_;
  milliseconds limit_;
};

// NUL-separated fields as Git writes them with -z: raw bytes, never quoted.
// Empty fields are kept: some listings end a section with one.
std::vector<std::string> split_nul(std::string_view bytes);

// True for a path Git names inside the work tree (no leading '/', no "..").
bool inside_work_tree(std::string_view path);

// True when `text` holds a line that begins a merge conflict and one that ends it.
bool has_merge_markers(std::string_view text);

// Ends a rebase or merge left unfinished, keeping the files changed since it
// stopped. nullopt: the repository is clean of one (or was made so); else the
// answer that ends the sync.
std::optional<Outcome> finish_unfinished(const Repo& repo);

// Brings `upstream` (a fetched "origin/<branch>") into the current branch, which
// holds every local change committed. Same notes changed on both sides keep the
// local text; the other version goes to a conflict copy first. Fills
// `conflicts`; nullopt when the branch now holds both sides, else the answer.
std::optional<Outcome> integrate(const Repo& repo, const std::string& upstream, const std::string& stamp,
                                 std::vector<std::string>& conflicts);

}  // namespace tavlo::git::detail
