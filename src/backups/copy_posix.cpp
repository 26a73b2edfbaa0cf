// The folder copy of a backup on POSIX. It walks by directory descriptors and copies
// file data inside the kernel, because a library of many small notes makes the
// per-file cost, not the bytes, what a backup spends its time on.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "backups/copy.hpp"
#include "bridge/errors.hpp"

namespace tavlo::backups {
namespace {

std::string errno_text(int err) { return os_error_text(std::error_code(err, std::generic_category())); }

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Moves the bytes of `in` (already at offset 0) to `out`, inside the kernel where it can.
int copy_bytes(int in, int out, off_t size) {
  off_t copied = 0;
  while (copied < size) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - copied), 0);
    if (n > 0) {
      copied += n;
      continue;
    }
    if (n == 0) return 0;  // the file shrank while we copied it
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) break;
    return errno;
  }
  if (copied >= size) return 0;
  // Plain read and write from where the kernel copy stopped (both offsets moved with it).
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

class TreeCopier {
 public:
  explicit TreeCopier(DirId dest) { on_path_.push_back(dest); }

  std::uint64_t files() const { return files_; }
  std::vector<std::string>& skipped() { return skipped_; }

  // Copies the folder open as `src` (taken over) into the folder open as `dst`.
  std::string copy_dir(int src, int dst) {
    DIR* dir = ::fdopendir(src);
    if (!dir) {
      int err = errno;
      ::close(src);
      return errno_text(err);
    }
    struct stat self {};
    if (::fstat(src, &self) != 0) {
      int err = errno;
      ::closedir(dir);
      return errno_text(err);
    }
    on_path_.push_back({self.st_dev, self.st_ino});
    std::string error;
    // A read error part-way ends the listing: the entries it hid are skipped.
    while (const dirent* e = ::readdir(dir)) {
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      size_t depth = rel_.size();
      rel_ += rel_.empty() ? name : std::string("/") + name;
      error = copy_entry(src, dst, name, e->d_type);
      rel_.resize(depth);
      if (!error.empty()) break;
    }
    on_path_.pop_back();
    ::closedir(dir);
    return error;
  }

 private:
  // Nothing to copy and no note lost: noted, and the copy goes on.
  std::string skip(const char* why) {
    skipped_.push_back(rel_ + ": " + why);
    return {};
  }

  std::string copy_entry(int src, int dst, const char* name, unsigned char type) {
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_text(errno);
      type = IFTODT(st.st_mode);
    }
    if (type == DT_LNK) {
      // Links are followed: copy whatever they point at.
      struct stat st {};
      if (::fstatat(src, name, &st, 0) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return skip("a link that leads nowhere");
        return errno_text(errno);
      }
      type = IFTODT(st.st_mode);
    }
    if (type == DT_DIR) return copy_subdir(src, dst, name);
    if (type == DT_REG) return copy_file(src, dst, name);
    return skip("neither a folder nor a regular file");
  }

  std::string copy_subdir(int src, int dst, const char* name) {
    Fd from(::openat(src, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.get() < 0) return errno_text(errno);
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) return errno_text(errno);
    // A link back to a folder on the way down (or into the copy being made) would never end.
    if (std::find(on_path_.begin(), on_path_.end(), DirId{st.st_dev, st.st_ino}) != on_path_.end()) return {};
    // Folders get the default mode, so retention can always delete them again.
    if (::mkdirat(dst, name, 0777) != 0 && errno != EEXIST) return errno_text(errno);
    Fd to(::openat(dst, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.get() < 0) return errno_text(errno);
    return copy_dir(from.release(), to.get());
  }

  std::string copy_file(int src, int dst, const char* name) {
    // Non-blocking so that a fifo slipped in after the listing cannot stall the copy.
    Fd in(::openat(src, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) return errno_text(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno_text(errno);
    if (!S_ISREG(st.st_mode)) return skip("neither a folder nor a regular file");
    mode_t mode = st.st_mode & 0777;
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    Fd out(::openat(dst, name, flags, mode));
    if (out.get() < 0 && errno == EACCES) {
      // A read-only file from an earlier backup of the same stamp: replace it.
      ::unlinkat(dst, name, 0);
      out.reset(::openat(dst, name, flags, mode));
    }
    if (out.get() < 0) return errno_text(errno);
    if (int err = copy_bytes(in.get(), out.get(), st.st_size)) return errno_text(err);
    // Attributes are best effort: a backup with the right bytes beats no backup.
    ::fchmod(out.get(), mode);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::close(out.release()) != 0) return errno_text(errno);
    ++files_;
    return {};
  }

  std::vector<DirId> on_path_;
  std::string rel_;  // of the entry being copied, inside the source
  std::vector<std::string> skipped_;
  std::uint64_t files_ = 0;
};

}  // namespace

CopyResult copy_tree(const fs::path& from, const fs::path& to) {
  CopyResult result;
  Fd dst(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dst.get() < 0) {
    result.error = errno_text(errno);
    return result;
  }
  struct stat dst_st {};
  if (::fstat(dst.get(), &dst_st) != 0) {
    result.error = errno_text(errno);
    return result;
  }
  int src = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (src < 0) {
    result.error = errno_text(errno);
    return result;
  }
  TreeCopier copier({dst_st.st_dev, dst_st.st_ino});
  result.error = copier.copy_dir(src, dst.get());
  result.files = copier.files();
  result.skipped = std::move(copier.skipped());
  return result;
}

}  // namespace tavlo::backups
