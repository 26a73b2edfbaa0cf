// Finishing what a sync left halfway when the host stopped in its middle. A
// rebase or merge in progress holds a detached HEAD, half-merged files and
// merge markers; committing on top of that loses the other side's text. The
// files changed since it stopped keep their contents, the operation is undone,
// and the sync goes on from the branch.
#include <set>

#include "bridge/errors.hpp"
#include "git/repo.hpp"
#include "store/store.hpp"

namespace tavlo::git {
namespace detail {
namespace {

enum class Unfinished { None, Rebase, Merge };

Unfinished unfinished(const fs::path& git_dir) {
  std::error_code ec;
  if (fs::exists(git_dir / "rebase-merge", ec) || fs::exists(git_dir / "rebase-apply", ec)) return Unfinished::Rebase;
  if (fs::exists(git_dir / "MERGE_HEAD", ec)) return Unfinished::Merge;
  return Unfinished::None;
}

// A file's contents to put back after the undo; none: it was deleted.
struct Kept {
  std::string path;
  std::optional<std::string> bytes;
};

std::vector<std::string> paths_of(const GitRun& r) {
  std::vector<std::string> out;
  for (auto& p : split_nul(r.out_bytes)) {
    if (!p.empty() && inside_work_tree(p)) out.push_back(std::move(p));
  }
  return out;
}

// The branch a rebase started from, as "refs/heads/<name>"; empty when unknown.
std::string rebase_head_name(const fs::path& git_dir) {
  for (const char* d : {"rebase-merge", "rebase-apply"}) {
    std::string text;
    if (!store::read_file(git_dir / d / "head-name", text)) return std::string(trim_space(text));
  }
  return {};
}

}  // namespace

std::optional<Outcome> finish_unfinished(const Repo& repo) {
  const fs::path dir = repo.git_dir();
  if (dir.empty()) return std::nullopt;
  const Unfinished what = unfinished(dir);
  if (what == Unfinished::None) return std::nullopt;

  // Changed since it stopped: files that differ from its index, and new ones.
  auto changed = repo.run({"diff", "--name-only", "-z"});
  if (auto s = Repo::stop(changed)) return s;
  auto half = repo.run({"diff", "--name-only", "-z", "--diff-filter=U"});
  if (auto s = Repo::stop(half)) return s;
  auto added = repo.run({"ls-files", "-z", "--others", "--exclude-standard"});
  if (auto s = Repo::stop(added)) return s;
  std::set<std::string> half_merged;
  for (auto& p : paths_of(half)) half_merged.insert(std::move(p));
  std::vector<std::string> candidates = paths_of(changed);
  for (auto& p : paths_of(added)) candidates.push_back(std::move(p));

  std::vector<Kept> kept;
  for (const auto& path : candidates) {
    const bool merging = half_merged.count(path) > 0;
    std::error_code ec;
    auto st = fs::symlink_status(repo.root() / path, ec);
    if (!fs::exists(st)) {
      if (!merging) kept.push_back({path, std::nullopt});
      continue;
    }
    if (!fs::is_regular_file(st)) continue;  // a link or folder stays as it is
    std::string bytes;
    if (store::read_file(repo.root() / path, bytes)) continue;
    // A half-merged file that still holds its markers is Git's text, not the
    // user's: both of its sides are in commits and come back through the sync.
    if (merging && has_merge_markers(bytes)) continue;
    kept.push_back({path, std::move(bytes)});
  }

  // Back to the branch as it was before the operation.
  const std::string head_name = what == Unfinished::Rebase ? rebase_head_name(dir) : std::string();
  auto abort = repo.run({what == Unfinished::Rebase ? "rebase" : "merge", "--abort"});
  if (auto s = Repo::stop(abort)) return s;
  if (unfinished(dir) != Unfinished::None) {
    // The undo itself failed: drop the operation's state and return to the
    // branch, whose commits the operation never moved.
    static constexpr std::string_view kHeads = "refs/heads/";
    if (what == Unfinished::Rebase) {
      if (auto s = Repo::stop(repo.run({"rebase", "--quit"}))) return s;
      if (head_name.starts_with(kHeads)) {
        if (auto s = Repo::stop(repo.run({"checkout", "-f", head_name.substr(kHeads.size())}))) return s;
      }
    } else {
      if (auto s = Repo::stop(repo.run({"reset", "-q", "--hard", "HEAD"}))) return s;
    }
    if (unfinished(dir) != Unfinished::None) {
      return answer("error", "Couldn't merge: " + summarize_git_output(abort.text));
    }
  }

  for (const auto& k : kept) {
    fs::path file = repo.root() / k.path;
    std::error_code ec;
    if (!k.bytes) {
      fs::remove(file, ec);
      continue;
    }
    ec = store::make_dirs(file.parent_path());
    if (!ec) ec = store::write_file_atomic(file, *k.bytes);
    if (ec) return answer("error", "Couldn't merge: " + os_error_text(ec));
  }
  return std::nullopt;
}

}  // namespace detail

std::string finish_interrupted_sync(const fs::path& notes_root, milliseconds limit) {
  // Without a leftover, starting costs no Git process.
  std::error_code ec;
  const fs::path dot_git = notes_root / ".git";
  auto st = fs::symlink_status(dot_git, ec);
  if (!fs::exists(st)) return {};
  if (fs::is_directory(st) && detail::unfinished(dot_git) == detail::Unfinished::None) return {};
  auto out = detail::finish_unfinished(detail::Repo(notes_root, limit));
  if (!out) return {};
  if (!out->is_ok()) return out->error();
  return out->value().value("message", std::string());
}

}  // namespace tavlo::git
