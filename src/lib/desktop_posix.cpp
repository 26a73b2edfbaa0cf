/*
 * Finds the user's standard folders, opens a folder in the desktop's file manager, and tunes the
 * allocator. The folder lookups go from the most specific source, an environment variable or
 * user-dirs.dirs, to a default under the home folder, and give nullopt when they need a home and
 * none is known. Nothing is cached, so a later call sees a changed environment or file.
 */
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "lib/desktop.hpp"

extern char** environ;

namespace tavlo {
namespace {

// An empty HOME counts as unset; the password entry then decides. Its text is copied into the
// path, because getpwuid reuses its storage.
std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

fs::path config_home(const fs::path& home) {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') return fs::path(c);
  return home / ".config";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" (quoted, $HOME-relative or absolute).
std::optional<fs::path> user_dirs_documents(const fs::path& home) {
  std::ifstream in(config_home(home) / "user-dirs.dirs");
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    // The compared prefix is 18 characters long, so the value starts at start + 18. Commented-out
    // lines begin with '#' and do not match.
    if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string value = line.substr(start + 18);
    if (value.size() >= 2 && value.front() == '"') {
      auto close = value.find('"', 1);
      if (close == std::string::npos) continue;
      value = value.substr(1, close - 1);
    }
    if (value.rfind("$HOME", 0) == 0) {
      // "$HOME/Docs" leaves "/Docs"; its slash must go, because joining an absolute path would
      // discard home.
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      // The loop goes on after a match, so the last usable entry wins.
      found = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  // A Documents entry that points at the home itself means "no Documents folder" to XDG.
  if (found && found->lexically_normal() == home.lexically_normal()) return home / "Documents";
  return found;
}

}  // namespace

std::optional<fs::path> documents_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto d = user_dirs_documents(*home)) return d;
  return *home / "Documents";
}

std::optional<fs::path> local_data_dir() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return fs::path(d);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

// An absolute XDG_CONFIG_HOME is tried before the home, so it works even when no home is known.
std::optional<fs::path> config_dir() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') return fs::path(c);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return config_home(*home);
}

fs::path temp_dir() {
  std::error_code ec;
  auto t = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : t;
}

std::error_code open_with_desktop(const fs::path& folder) {
  std::string prog = "xdg-open";
  std::string arg = folder.native();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself instead of setting errno.
  if (rc != 0) return {rc, std::generic_category()};
  // Reap the opener when it ends so it never lingers as a zombie; nobody waits for it.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace tavlo

#include <malloc.h>

namespace tavlo {

void keep_large_buffers() {
  mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

}  // namespace tavlo
