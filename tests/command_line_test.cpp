// The executable as a user starts it: its options, and one running copy per notes folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support.hpp"

namespace tavlo {
namespace {

using test::TempDir;

struct Ran {
  // Stays -1 when the process was ended by a signal and so has no exit code.
  int status = -1;
  std::string out;
};

// Runs the executable through the shell with a home of its own and no display.
Ran run(const fs::path& home, const std::string& args) {
  // `args` goes in unquoted so that the shell splits it: "--port ''" really passes an empty
  // argument. Errors join the normal output in one text, and timeout ends a copy that keeps
  // running after twenty seconds.
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() + "' XDG_RUNTIME_DIR='" +
                        (home / "run").string() + "' GSETTINGS_BACKEND=memory timeout 20 " TAVLO_BINARY " " + args + " 2>&1";
  Ran r;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

fs::path home_with_runtime(const TempDir& dir) {
  fs::create_directories(dir.path() / "run");
  // Leaves access to the owner alone, as is expected of a runtime folder.
  fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
  return dir.path();
}

TEST(CommandLine, OptionsAnswerWithoutStartingAnything) {
  TempDir dir;
  fs::path home = home_with_runtime(dir);
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // Mistakes in usage exit with 2. 0 and 65536 lie just outside the valid ports, and "12ab" is
  // refused whole instead of being read as 12. The last field need only occur somewhere in the
  // output.
  const Case cases[] = {
      {"--version", 0, "TAVLO 0.1.0\n"},
      {"--help", 0, "  --port N    serve on port N"},
      {"--bogus", 2, "unrecognized option '--bogus'\nTry 'tavlo --help' for more information."},
      {"--browser --port", 2, "option '--port' needs a port number"},
      {"--port 0", 2, "invalid port '0'"},
      {"--port 65536", 2, "invalid port '65536'"},
      {"--port=-1", 2, "invalid port '-1'"},
      {"--port 12ab", 2, "invalid port '12ab'"},
      {"--port ''", 2, "invalid port ''"},
  };
  for (const auto& c : cases) {
    Ran r = run(home, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  Ran help = run(home, "--help");
  for (const char* option : {"--browser", "--port N", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // Nothing started: no notes folder was made.
  EXPECT_FALSE(fs::exists(home / "Documents"));
}

// Starts `tavlo --browser` in the background; answers its pid and first line.
std::pair<pid_t, std::string> start_host(const fs::path& home) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(TAVLO_BINARY, TAVLO_BINARY, "--browser", static_cast<char*>(nullptr));
    // Reached only if execl() fails. _exit() ends the child without running the test program's
    // exit handlers or flushing its copied buffers.
    _exit(127);
  }
  // The parent must give up its own writing end, or the read loop would never see the end of the
  // pipe if the child died without printing a line.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return {pid, line};
}

void stop(pid_t pid, int sig) {
  kill(pid, sig);
  int status;
  // Waiting makes sure the process is gone before a test starts the next copy.
  waitpid(pid, &status, 0);
}

TEST(OneRunningCopy, ASecondStartHandsOverAndACrashedCopyNeverBlocks) {
  TempDir dir;
  fs::path home = home_with_runtime(dir);
  auto [first, url] = start_host(home);
  ASSERT_GT(first, 0);
  ASSERT_EQ(url.rfind("http://127.", 0), 0u) << url;

  // The second start prints the running copy's address and starts no host of its own.
  Ran second = run(home, "--browser");
  EXPECT_EQ(second.status, 0) << second.out;
  // Compares the whole output, errors included, so any further message would fail here.
  EXPECT_EQ(second.out, url + "\n");
  for (const auto& entry : fs::directory_iterator(home / "run")) {
    EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << entry.path();
  }

  // SIGKILL cannot be caught, so the first copy has no chance to tidy up. The third start must get
  // past whatever is left in the runtime folder and serve at a new address.
  stop(first, SIGKILL);
  auto [third, fresh] = start_host(home);
  ASSERT_GT(third, 0);
  EXPECT_EQ(fresh.rfind("http://127.", 0), 0u) << fresh;
  EXPECT_NE(fresh, url);
  stop(third, SIGTERM);
}

TEST(OneRunningCopy, OtherNotesFoldersRunSideBySide) {
  // Two homes mean two notes folders and two runtime folders, so neither start finds the other.
  TempDir a, b;
  auto [one, url_one] = start_host(home_with_runtime(a));
  auto [two, url_two] = start_host(home_with_runtime(b));
  EXPECT_EQ(url_one.rfind("http://127.", 0), 0u);
  EXPECT_EQ(url_two.rfind("http://127.", 0), 0u);
  EXPECT_NE(url_one, url_two);
  stop(one, SIGTERM);
  stop(two, SIGTERM);
}

}  // namespace
}  // namespace tavlo
