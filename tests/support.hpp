// Shared test helpers: temporary folders, small file utilities, a host on a temporary notes root.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bridge/bridge.hpp"
#include "store/store.hpp"

namespace tavlo::test {

namespace fs = std::filesystem;

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tavlo-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~TempDir() {
    // A listing may still be writing its cache in here.
    store::wait_for_cache_writes();
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

inline void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A host whose notes root, backups and history folders live in `dir`, with a
// settable clock and a file manager that only records what it was asked to open.
struct TestHost {
  explicit TestHost(const fs::path& dir) {
    host.state = {dir / "TAVLO", dir / "data" / "backups", dir / "data" / "history",
                  dir / "config" / "io.tavlo.Tavlo" / "settings.json", dir / "data" / "search-index.json",
                  dir / "data" / "heads-cache", dir / "data" / "first-screen"};
    fs::create_directories(host.state.notes_root);
    host.now_ms = [this] { return now; };
    host.open_folder = [this](const fs::path& p) {
      opened.push_back(p);
      return std::error_code();
    };
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  const fs::path& root() const { return host.state.notes_root; }

  // Runs `command` with JSON arguments through the bridge, as the page would.
  Outcome call(const std::string& command, json args = json::object()) const {
    Call c;
    c.command = command;
    c.args = std::move(args);
    return dispatch(host, c);
  }

  Host host;
  std::uint64_t now = 1'800'000'000'000;
  std::vector<fs::path> opened;
};

}  // namespace tavlo::test
