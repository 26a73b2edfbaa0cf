// One running copy: an flock()ed file and a Unix socket, both in a folder only
// the user can enter ($XDG_RUNTIME_DIR, else a private folder in /tmp).
#include "shell/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavlo {

namespace fs = std::filesystem;

struct Instance::State {
  int lock_fd = -1;
  int listen_fd = -1;
  fs::path socket_path;
  std::thread answering;
};

namespace {

constexpr auto kAnswerWait = std::chrono::seconds(10);

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder that only this user can reach: anything else could let another
// user take the claim or read the launch address.
bool private_folder(const fs::path& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::variant<fs::path, std::string> runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && private_folder(xdg)) return fs::path(xdg);
  fs::path own = fs::temp_directory_path() / ("tavlo-" + std::to_string(getuid()));
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return errno_text(own.c_str());
  if (!private_folder(own)) return own.string() + " is not a private folder of this user";
  return own;
}

// FNV-1a: stable across builds, so two versions of the app find each other.
std::string root_key(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(root, ec);
  std::string text = (ec ? root : canonical).string();
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

bool socket_address(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

// The running copy's launch address, or "" when it does not answer (yet).
std::string ask_running(const fs::path& socket_path) {
  sockaddr_un addr;
  if (!socket_address(socket_path, addr)) return "";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

}  // namespace

Instance::Instance(std::unique_ptr<State> state) : state_(std::move(state)) {}

Instance::~Instance() {
  if (state_->listen_fd >= 0) {
    shutdown(state_->listen_fd, SHUT_RDWR);
    close(state_->listen_fd);
    unlink(state_->socket_path.c_str());
  }
  if (state_->answering.joinable()) state_->answering.join();
  if (state_->lock_fd >= 0) close(state_->lock_fd);
}

std::string Instance::serve(const std::string& launch_url, std::function<void()> on_visit) {
  sockaddr_un addr;
  if (!socket_address(state_->socket_path, addr)) return "socket path too long: " + state_->socket_path.string();
  // Left by a crashed run: the lock says nobody answers there any more.
  unlink(state_->socket_path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno_text("socket");
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    std::string err = errno_text(state_->socket_path.c_str());
    close(fd);
    return err;
  }
  chmod(state_->socket_path.c_str(), 0600);
  state_->listen_fd = fd;
  state_->answering = std::thread([fd, reply = launch_url + "\n", on_visit = std::move(on_visit)] {
    for (;;) {
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listening socket was shut down
      }
      ssize_t ignored = write(client, reply.data(), reply.size());
      (void)ignored;
      close(client);
      if (on_visit) on_visit();
    }
  });
  return "";
}

std::variant<std::unique_ptr<Instance>, RunningElsewhere, std::string> claim_instance(const fs::path& notes_root) {
  auto folder = runtime_folder();
  if (auto* err = std::get_if<std::string>(&folder)) return *err;
  fs::path base = std::get<fs::path>(folder) / ("io.tavlo.Tavlo-" + root_key(notes_root));
  auto state = std::make_unique<Instance::State>();
  state->socket_path = base.string() + ".sock";
  fs::path lock_path = base.string() + ".lock";

  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno_text(lock_path.c_str());
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    state->lock_fd = fd;
    return std::make_unique<Instance>(std::move(state));
  }
  int why = errno;
  close(fd);
  if (why != EWOULDBLOCK) {
    errno = why;
    return errno_text(lock_path.c_str());
  }
  // The running copy may still be starting: it answers once its host serves.
  auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string url = ask_running(state->socket_path);
    if (!url.empty()) return RunningElsewhere{url};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "TAVLO is already running for " + notes_root.string() + " but does not answer";
}

}  // namespace tavlo
