// Bringing the other side in. What a merge would conflict on is found first,
// without touching a file. A clean merge is done as a rebase; otherwise the
// other version of each such note is kept (a conflict copy, or the note itself
// where this side deleted it) before a merge that keeps the local text.
#include <algorithm>
#include <map>

#include "bridge/errors.hpp"
#include "git/repo.hpp"
#include "store/store.hpp"

namespace tavlo::git::detail {
namespace {

constexpr std::string_view kCouldntMerge = "Couldn't merge: ";
constexpr std::string_view kSubmodule = "160000";
// Far more rounds than any note sees; only a broken folder could use them up.
constexpr unsigned kMaxCopies = 1000;

struct Version {
  std::string mode;
  std::string oid;
};

// One path the merge would conflict on: its local and its other version, where
// they exist (a side that deleted the note has none).
struct Conflict {
  std::string path;
  std::optional<Version> ours;
  std::optional<Version> theirs;
};

// Entries "<mode> <oid> <stage>\t<path>" as merge-tree and ls-files -u write
// them, grouped by path in the order listed; stops at the first empty field.
std::vector<Conflict> parse_stages(const std::vector<std::string>& fields, size_t first) {
  std::vector<Conflict> out;
  std::map<std::string, size_t> index;
  for (size_t i = first; i < fields.size() && !fields[i].empty(); ++i) {
    const std::string& f = fields[i];
    size_t sp1 = f.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : f.find(' ', sp1 + 1);
    size_t tab = sp2 == std::string::npos ? sp2 : f.find('\t', sp2 + 1);
    if (tab == std::string::npos) continue;
    std::string path = f.substr(tab + 1);
    auto [it, added] = index.try_emplace(path, out.size());
    if (added) out.push_back({path, std::nullopt, std::nullopt});
    Version v{f.substr(0, sp1), f.substr(sp1 + 1, sp2 - sp1 - 1)};
    std::string_view stage = std::string_view(f).substr(sp2 + 1, tab - sp2 - 1);
    if (stage == "2") out[it->second].ours = v;
    if (stage == "3") out[it->second].theirs = v;
  }
  return out;
}

Outcome couldnt_merge(std::string_view why, const std::vector<std::string>& conflicts) {
  return answer("error", std::string(kCouldntMerge) + std::string(why), conflicts);
}

// `rel` with its last part replaced by `name`.
std::string sibling(std::string_view rel, std::string_view name) {
  size_t slash = rel.rfind('/');
  return (slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash + 1))) + std::string(name);
}

class Integration {
 public:
  Integration(const Repo& repo, const std::string& upstream, std::vector<std::string>& conflicts)
      : repo_(repo), upstream_(upstream), conflicts_(conflicts) {}

  std::optional<Outcome> clean();
  std::optional<Outcome> keep_both(const std::vector<Conflict>& found, const std::string& stamp);

 private:
  GitRun run(const std::vector<std::string>& args) const { return repo_.run(args); }
  std::optional<Outcome> stop(const GitRun& r) const { return Repo::stop(r, conflicts_); }
  std::optional<Outcome> abort(std::string_view what) const { return stop(run({std::string(what), "--abort"})); }
  std::optional<Outcome> merge(const std::vector<std::string>& options, bool settle);
  std::optional<Outcome> keep_other_version(const Conflict& c);
  std::optional<Outcome> write(const fs::path& file, const std::string& bytes) const;
  bool settle_merge();

  const Repo& repo_;
  const std::string& upstream_;
  std::vector<std::string>& conflicts_;
};

std::optional<Outcome> Integration::write(const fs::path& file, const std::string& bytes) const {
  std::error_code ec = store::make_dirs(file.parent_path());
  if (!ec) ec = store::write_file_atomic(file, bytes);
  if (ec) return couldnt_merge(os_error_text(ec), conflicts_);
  return std::nullopt;
}

// Nothing conflicts: replay the local commits on top of the other side. A rebase
// goes commit by commit and can still stop where the whole is clean; one merge
// then does it in a single step.
std::optional<Outcome> Integration::clean() {
  auto rebase = run({"rebase", upstream_});
  if (rebase.state == RunState::TimedOut) {
    if (auto s = abort("rebase")) return s;
    return answer("error", kTooLong);
  }
  if (auto s = stop(rebase)) return s;
  if (rebase.success) return std::nullopt;
  if (fs::exists(repo_.git_dir() / "rebase-merge") || fs::exists(repo_.git_dir() / "rebase-apply")) {
    if (auto s = abort("rebase")) return s;
  }
  return merge({}, false);
}

// Merges the other side. With `settle`, paths the merge leaves unmerged (a note
// deleted on one side) keep the local version where there is one, its other
// version being kept already, else the other side's.
std::optional<Outcome> Integration::merge(const std::vector<std::string>& options, bool settle) {
  std::vector<std::string> args = {"merge"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"--no-edit", "--allow-unrelated-histories", upstream_});
  auto merge = run(args);
  if (merge.state == RunState::TimedOut) {
    if (auto s = abort("merge")) return s;
    return answer("error", kTooLong, conflicts_);
  }
  if (auto s = stop(merge)) return s;
  if (merge.success || (settle && settle_merge())) return std::nullopt;
  if (fs::exists(repo_.git_dir() / "MERGE_HEAD")) {
    if (auto s = abort("merge")) return s;
  }
  return couldnt_merge(summarize_git_output(merge.text), conflicts_);
}

bool Integration::settle_merge() {
  if (!fs::exists(repo_.git_dir() / "MERGE_HEAD")) return false;
  auto unmerged = run({"ls-files", "-u", "-z"});
  if (unmerged.state != RunState::Ran || !unmerged.success) return false;
  auto left = parse_stages(split_nul(unmerged.out_bytes), 0);
  if (left.empty()) return false;
  for (const auto& c : left) {
    if (!c.ours && !c.theirs) return false;
    // Taking the local side would drop another version that has no copy.
    bool kept = std::find(conflicts_.begin(), conflicts_.end(), c.path) != conflicts_.end();
    if (c.ours && c.theirs && !kept) return false;
    auto take = run({"--literal-pathspecs", "checkout", c.ours ? "--ours" : "--theirs", "--", c.path});
    if (take.state != RunState::Ran || !take.success) return false;
    auto add = run({"--literal-pathspecs", "add", "--", c.path});
    if (add.state != RunState::Ran || !add.success) return false;
  }
  auto commit = run({"commit", "--no-edit"});
  return commit.state == RunState::Ran && commit.success;
}

std::optional<Outcome> Integration::keep_both(const std::vector<Conflict>& found, const std::string& stamp) {
  for (const auto& c : found) conflicts_.push_back(c.path);
  // Every other version is on disk before the merge can leave any out.
  for (const auto& c : found) {
    if (auto s = keep_other_version(c)) return s;
  }
  if (auto s = stop(run({"add", "-A"}))) return s;
  auto commit = run({"commit", "-m", "TAVLO: keep both versions " + stamp});
  if (commit.state == RunState::TimedOut) return answer("error", kTooLong, conflicts_);
  // Where both sides changed the same lines, the local side wins; the other
  // side's text is in the conflict copy.
  return merge({"-X", "ours"}, true);
}

std::optional<Outcome> Integration::keep_other_version(const Conflict& c) {
  // Deleted on the other side (or not a file there): the local version stays.
  if (!c.theirs || c.theirs->mode == kSubmodule || !inside_work_tree(c.path)) return std::nullopt;
  auto blob = run({"cat-file", "blob", c.theirs->oid});
  if (auto s = stop(blob)) return s;
  if (!blob.success) return couldnt_merge(summarize_git_output(blob.text), conflicts_);
  const std::string& bytes = blob.out_bytes;  // exactly as stored, binary too

  const fs::path note = repo_.root() / c.path;
  // Deleted here, changed there: the changed version comes back as the note.
  if (!c.ours) return write(note, bytes);

  for (unsigned n = 1; n <= kMaxCopies; ++n) {
    std::string name = store::conflict_copy_name(note, n);
    fs::path copy = note.parent_path() / name;
    // A name already holding other content, here or on the other side, is
    // another round's copy (or the user's file, or a link): never replaced.
    std::error_code ec;
    bool here = fs::exists(fs::symlink_status(copy, ec));
    if (here) {
      std::string existing;
      if (!fs::is_regular_file(fs::symlink_status(copy, ec)) || store::read_file(copy, existing) || existing != bytes) {
        continue;
      }
    }
    std::string object = upstream_ + ":" + sibling(c.path, name);
    auto there = run({"cat-file", "-e", object});
    if (auto s = stop(there)) return s;
    if (there.success) {
      auto theirs = run({"cat-file", "blob", object});
      if (auto s = stop(theirs)) return s;
      if (!theirs.success || theirs.out_bytes != bytes) continue;
    }
    return here ? std::nullopt : write(copy, bytes);
  }
  return couldnt_merge("no free name for a copy of " + to_utf8_lossy(c.path), conflicts_);
}

}  // namespace

std::optional<Outcome> integrate(const Repo& repo, const std::string& upstream, const std::string& stamp,
                                 std::vector<std::string>& conflicts) {
  Integration in(repo, upstream, conflicts);
  // A branch with no commit yet simply takes the other side.
  auto head = repo.run({"rev-parse", "-q", "--verify", "HEAD"});
  if (auto s = Repo::stop(head)) return s;
  if (!head.success) return in.clean();

  auto probe = repo.run({"merge-tree", "--write-tree", "--no-messages", "-z", "--allow-unrelated-histories", "HEAD",
                         upstream});
  if (auto s = Repo::stop(probe)) return s;
  auto found = parse_stages(split_nul(probe.out_bytes), 1);
  if (probe.success) return in.clean();
  // A merge that cannot even be worked out changes nothing.
  if (found.empty()) return couldnt_merge(summarize_git_output(probe.text), conflicts);
  return in.keep_both(found, stamp);
}

}  // namespace tavlo::git::detail
