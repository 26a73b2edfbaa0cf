// Shared by the Git sync tests: local bare repositories as remotes and a
// second clone as the other computer. Every test gets its own HOME and no
// global or system Git configuration, and every Git call is logged by a small
// wrapper on PATH so tests can tell which commands a sync ran.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "git/git.hpp"
#include "support.hpp"

namespace tavlo::test {


inline const std::string kStamp = "2025-03-04 09:15";
inline const std::string kGitignore = "# TAVLO\nThumbs.db\ndesktop.ini\n.DS_Store\n*.tmp\n~$*\n";
inline const std::string kNoRemote = "Add the repository URL in Settings > Sync.";
inline const std::string kBadBranch = "Invalid branch name.";
inline const std::string kTooLong = "Git took too long and was stopped.";

inline std::string conflict_message(int n) {
  return std::to_string(n) + (n == 1 ? " note" : " notes") +
         " changed in two places. Both versions are kept: the other one is saved as \"(conflict)\".";
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline fs::path find_on_path(const std::string& prog) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string dir;
  while (std::getline(path, dir, ':')) {
    fs::path p = fs::path(dir) / prog;
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

inline void write_script(const fs::path& p, const std::string& text) {
  write(p, text);
  fs::permissions(p, fs::perms::owner_all);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Files under `dir` (the .git folder left out) whose text holds a merge marker.
inline std::vector<std::string> files_with_markers(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && read(it->path()).find("<<<<<<<") != std::string::npos) {
      out.push_back(it->path().string());
    }
  }
  return out;
}

class GitSync : public ::testing::Test {
 protected:
  void SetUp() override {
    real_git_ = find_on_path("git");
    ASSERT_FALSE(real_git_.empty()) << "git is needed for these tests";
    fs::create_directories(tmp_ / "home");
    env_.set("HOME", (tmp_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (tmp_ / "home" / ".config").string());
    env_.set("GIT_CONFIG_GLOBAL", "/dev/null");
    env_.set("GIT_CONFIG_SYSTEM", "/dev/null");
    env_.set("GIT_CONFIG_NOSYSTEM", "1");
    // Run from inside a Git hook, these would point every call at another repository.
    for (const char* v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                          "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_AUTHOR_NAME",
                          "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"}) {
      env_.set(v, std::nullopt);
    }
    log_ = tmp_ / "git-calls.log";
    write_script(tmp_ / "bin" / "git",
                 "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log_.string() + "'\nexec '" + real_git_.string() +
                     "' \"$@\"\n");
    orig_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    env_.set("PATH", (tmp_ / "bin").string() + ":" + orig_path_);
  }
  void TearDown() override { git::set_sync_time_limit(saved_limit_); }

  // Runs git in `dir` and expects it to succeed; answers its text.
  std::string g(const fs::path& dir, const std::vector<std::string>& args) {
    auto r = git::run_git(dir, args);
    EXPECT_TRUE(r.state == git::RunState::Ran && r.success) << "git failed: " << args.front() << ": " << r.text;
    return r.text;
  }

  fs::path make_remote(const std::string& name = "remote.git") {
    fs::path p = tmp_ / name;
    g(tmp_.path(), {"init", "-q", "--bare", "-b", "main", p.string()});
    return p;
  }

  // The other computer: a clone with an identity of its own.
  fs::path clone_other(const fs::path& remote, const std::string& name = "other") {
    fs::path p = tmp_ / name;
    g(tmp_.path(), {"clone", "-q", remote.string(), p.string()});
    g(p, {"config", "user.email", "other@example.org"});
    g(p, {"config", "user.name", "Other"});
    return p;
  }

  void commit_and_push(const fs::path& repo, const std::string& message) {
    g(repo, {"add", "-A"});
    g(repo, {"commit", "-q", "-m", message});
    g(repo, {"push", "-q", "origin", "main"});
  }

  json sync(const fs::path& root, const fs::path& remote, const std::string& branch = "main",
            const std::string& stamp = kStamp) {
    auto r = git::git_sync(root, remote.string(), branch, stamp);
    EXPECT_TRUE(r.is_ok()) << r.error();
    return r.is_ok() ? r.value() : json();
  }

  std::vector<std::string> calls() const { return lines_of(read(log_)); }
  void clear_calls() const { write(log_, ""); }

  TempDir tmp_;
  ScopedEnv env_;
  fs::path real_git_;
  fs::path log_;
  std::string orig_path_;
  git::milliseconds saved_limit_ = git::sync_time_limit();
};

inline json result(const std::string& status, const std::string& message, json conflicts = json::array()) {
  return {{"status", status}, {"message", message}, {"conflicts", std::move(conflicts)}};
}

}  // namespace tavlo::test
