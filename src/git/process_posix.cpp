// Starting `git` as a child process and collecting everything it prints.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "bridge/errors.hpp"
#include "git/git.hpp"

extern char** environ;

namespace tavlo::git {
namespace {

using Clock = std::chrono::steady_clock;

GitRun start_failure(int err) {
  GitRun r;
  r.state = RunState::NotStarted;
  r.text = os_error_text(std::error_code(err, std::generic_category()));
  return r;
}

// The host's environment with GIT_TERMINAL_PROMPT forced to 0, so Git fails
// instead of waiting for a password on a terminal nobody sees.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  static constexpr std::string_view kPrompt = "GIT_TERMINAL_PROMPT=";
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).substr(0, kPrompt.size()) == kPrompt) continue;
    env.emplace_back(*e);
  }
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  return env;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  // Close-on-exec, so a process started by another thread never inherits an end
  // and keeps the pipe open after Git has finished.
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fds[0];
    write = fds[1];
    return 0;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Waits for `pid` until `deadline`; true when it was reaped.
bool wait_until(pid_t pid, int& status, Clock::time_point deadline, int& wait_error) {
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) {
      wait_error = errno;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void kill_group_and_reap(pid_t pid) {
  // The child leads its own session and group, so this reaches everything it started.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

GitRun run_git(const fs::path& folder, const std::vector<std::string>& args, milliseconds limit) {
  const auto deadline = Clock::now() + limit;

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.emplace_back("git");
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  Pipe out, err;
  if (int e = out.open()) return start_failure(e);
  if (int e = err.open()) return start_failure(e);

  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&s.actions, err.write, STDERR_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, folder.c_str());

  // A session of its own: no controlling terminal to prompt on, and one group to
  // kill on time-out. The host blocks its stop signals and ignores SIGPIPE;
  // Git gets the ordinary dispositions back.
  sigset_t mask;
  sigemptyset(&mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&s.attr, &mask);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, "git", &s.actions, &s.attr, argv.data(), envp.data());
  out.close_write();
  err.close_write();
  if (rc != 0) return start_failure(rc);

  // Both pipes are read as data arrives, so a child that fills one while we wait
  // on the other never blocks.
  std::string out_bytes, err_bytes;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&out_bytes, &err_bytes};
  int open_pipes = 2;
  bool reaped = false;
  bool timed_out = false;
  int status = 0;
  int wait_error = 0;
  char buf[65536];

  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    // Wake up now and then to notice a Git that has ended while something it
    // started still holds the pipes open.
    int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 200)));
    if (n < 0) {
      if (errno == EINTR) continue;
      wait_error = errno;
      break;
    }
    if (n == 0) {
      if (reaped) break;
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        reaped = true;
      } else if (r < 0 && errno != EINTR) {
        wait_error = errno;
        break;
      }
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }

  if (!timed_out && !reaped && wait_error == 0) {
    reaped = wait_until(pid, status, deadline, wait_error);
    if (!reaped) timed_out = true;
  }
  if (timed_out || (wait_error != 0 && !reaped)) {
    kill_group_and_reap(pid);
    if (!timed_out) return start_failure(wait_error);
    GitRun r;
    r.state = RunState::TimedOut;
    return r;
  }
  if (wait_error != 0) return start_failure(wait_error);

  GitRun r;
  r.state = RunState::Ran;
  r.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.text = std::string(trim_space(to_utf8_lossy(out_bytes) + to_utf8_lossy(err_bytes)));
  r.out_bytes = std::move(out_bytes);
  return r;
}

}  // namespace tavlo::git
