// File primitives of the store on POSIX: whole-file reads, atomic replacement, times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "store/store.hpp"

namespace tavlo::store {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s(12, '0');
  auto v = rng();
  for (auto& c : s) {
    c = hex[v & 15];
    v >>= 4;
  }
  return s;
}

namespace {

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Where the bytes of `path` really live: a link is followed so the note stays a link.
fs::path write_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return path;
  return target.is_absolute() ? target : path.parent_path() / target;
}

}  // namespace

std::uint64_t file_mtime_ms(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000u;
}

std::error_code read_file(const fs::path& path, std::string& out) {
  // Opening a fifo waits for a writer, which would hold every later command:
  // open without waiting, then read as usual (a fifo nobody writes reads as empty).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return last_error();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  out.clear();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {EISDIR, std::generic_category()};
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto ec = last_error();
      ::close(fd);
      return ec;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {};
}

std::error_code write_file_atomic(const fs::path& path, std::string_view bytes, bool durable) {
  fs::path target = write_target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // A leading dot keeps the temporary file out of every listing.
  fs::path temp = dir / ("." + target.filename().native() + ".tmp-" + random_suffix());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  std::error_code ec = write_all(fd, bytes);
  if (!ec && durable && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = last_error();
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  int dfd = durable ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::error_code make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec && fs::is_directory(dir)) ec.clear();
  return ec;
}

std::optional<fs::path> first_free_path(const std::function<fs::path(unsigned)>& make) {
  for (unsigned n = 1; n <= kMaxFreeNameTries; ++n) {
    fs::path candidate = make(n);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> unique_note_path(const fs::path& dir, std::string_view stem) {
  std::string base = stem.empty() ? std::string("untitled") : std::string(stem);
  return first_free_path([&](unsigned n) {
    return dir / (n == 1 ? base + ".md" : base + "-" + std::to_string(n) + ".md");
  });
}

}  // namespace tavlo::store
