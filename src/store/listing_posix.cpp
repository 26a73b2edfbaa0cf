// The whole-library listing, written straight to JSON text: the page reads every
// note in one answer, so this walk is the hot path of every reload. The heads
// listing is the same walk answering only the start of each note.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "bridge/errors.hpp"
#include "bridge/rel.hpp"
#include "store/store.hpp"

namespace tavlo::store {
namespace {


std::uint64_t mtime_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000u;
}

// A piece is handed on once it holds this much, so a page can start reading
// the listing while the rest of the library is still being walked.
constexpr size_t kPieceBytes = 256 * 1024;

// How much of a note's body follows its front-matter block in a head: enough for
// the list card's excerpt in all but odd cases (the page reads those whole).
constexpr size_t kHeadBodyBytes = 1024;

// The length of the head of `text`: its front-matter block, ending where the
// page's reading of the block ends it (the first "\n---" after the opening
// line), and up to kHeadBodyBytes of the body after it, cut at a character.
size_t head_length(std::string_view text) {
  size_t body = 0;
  if (text.starts_with("---\n") || text.starts_with("---\r\n")) {
    // After the opening line, as the page looks once it has made line ends plain.
    size_t close = text.find("\n---", text[3] == '\r' ? 5 : 4);
    if (close != std::string_view::npos) body = close + 4;
  }
  size_t end = std::min(text.size(), body + kHeadBodyBytes);
  while (end > body && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Never between the two halves of a line end.
  if (end > body && end < text.size() && text[end - 1] == '\r') --end;
  return end;
}

class Walker {
 public:
  Walker(std::string& notes, const ListingSink& emit, bool heads) : notes_(notes), emit_(emit), heads_(heads) {}

  std::vector<std::string> folders;

  // `fd` is an open folder (owned: closed here); `rel` its rel ("" for the root).
  void walk(int fd, const std::string& rel) {
    struct stat self {};
    if (::fstat(fd, &self) != 0) {
      ::close(fd);
      return;
    }
    // A link back to a folder already on the way down would loop for ever.
    auto id = std::make_pair(self.st_dev, self.st_ino);
    if (!on_path_.insert(id).second) {
      ::close(fd);
      return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      on_path_.erase(id);
      return;
    }
    std::string content;
    while (struct dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool root_trash = rel.empty() && name == ".trash";
      // Hidden names are skipped before any stat: a .git folder holds thousands.
      if (!root_trash && name[0] == '.') continue;

      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (listing_skips(name, rel.empty(), is_dir)) continue;
      std::string name_text = to_utf8_lossy(name);
      std::string child_rel = rel.empty() ? name_text : rel + "/" + name_text;
      if (is_dir) {
        if (!root_trash) folders.push_back(child_rel);
        int child = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child >= 0) walk(child, child_rel);
        continue;
      }
      if (!is_note_name(name)) continue;
      std::uint64_t ms = 0;
      if (!read_note(::dirfd(dir), e->d_name, content, ms) || !is_valid_utf8(content)) continue;
      // One entry a line: JSON all the same, and a reader can find where each
      // entry ends without parsing the text inside it.
      notes_ += first_ ? "\n" : ",\n";
      first_ = false;
      notes_ += "{\"rel\":";
      append_json_string(notes_, child_rel);
      if (heads_) {
        size_t head = head_length(content);
        notes_ += ",\"head\":";
        append_json_string(notes_, std::string_view(content).substr(0, head));
        notes_ += head == content.size() ? ",\"complete\":true" : ",\"complete\":false";
      } else {
        notes_ += ",\"content\":";
        append_json_string(notes_, content);
      }
      notes_ += ",\"modified_ms\":";
      notes_ += std::to_string(ms);
      notes_ += '}';
      if (notes_.size() >= kPieceBytes) flush();
    }
    ::closedir(dir);
    on_path_.erase(id);
  }

 void flush() {
    if (notes_.empty()) return;
    emit_(std::move(notes_));
    notes_.clear();
    notes_.reserve(kPieceBytes + 65536);
  }

  static bool read_note(int dirfd, const char* name, std::string& out, std::uint64_t& ms) {
    // Without waiting: a fifo named like a note would otherwise hold the walk for
    // ever. Whatever is not a regular file is then skipped.
    int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
      ms = mtime_ms(st);
      out.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (ok) {
        if (got == out.size()) out.resize(out.size() + 65536);  // the file grew meanwhile
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      out.resize(got);
    }
    ::close(fd);
    return ok;
  }

 private:
  std::string& notes_;
  const ListingSink& emit_;
  bool heads_;
  bool first_ = true;
  std::set<std::pair<dev_t, ino_t>> on_path_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

bool is_note_name(std::string_view name) {
  if (name.size() < 3) return false;
  auto tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'd';
}

bool listing_skips(std::string_view name, bool in_root, bool is_dir) {
  if (name.empty()) return true;
  if (name[0] == '.' && !(in_root && name == ".trash")) return true;
  return is_dir && name == "assets";
}

bool read_listed_note(const fs::path& path, std::string& content, std::uint64_t& ms) {
  return Walker::read_note(AT_FDCWD, path.c_str(), content, ms) && is_valid_utf8(content);
}

namespace {

void list_walk(const fs::path& root, const ListingSink& emit, bool heads) {
  std::string out;
  out.reserve(kPieceBytes + 65536);
  out += "[[";
  Walker walker(out, emit, heads);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walker.walk(fd, "");
  out += "\n],[";
  std::sort(walker.folders.begin(), walker.folders.end());
  bool first = true;
  for (const auto& f : walker.folders) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, f);
  }
  out += "]]";
  emit(std::move(out));
}

Outcome joined(const fs::path& root, bool heads) {
  std::string all;
  list_walk(root, [&all](std::string&& piece) {
    if (all.empty()) all = std::move(piece);
    else all += piece;
  }, heads);
  return Outcome::ok_serialized(std::move(all));
}

}  // namespace

void list_all(const fs::path& root, const ListingSink& emit) { list_walk(root, emit, false); }
void list_heads(const fs::path& root, const ListingSink& emit) { list_walk(root, emit, true); }
Outcome list_all(const fs::path& root) { return joined(root, false); }
Outcome list_heads(const fs::path& root) { return joined(root, true); }

Outcome read_note(const fs::path& root, std::string_view rel) {
  auto path = resolve_rel(root, rel);
  if (!path) return fail_invalid_path(rel);
  std::string content;
  std::uint64_t ms = 0;
  errno = 0;
  if (!Walker::read_note(AT_FDCWD, path->c_str(), content, ms)) {
    // No error from the system: the name holds something other than a regular file.
    return errno ? fail_errno(errno) : Outcome::fail("not a note file: " + std::string(rel));
  }
  // As the listing reads notes: a text that is not UTF-8 is not a note the page can hold.
  if (!is_valid_utf8(content)) return Outcome::fail("not UTF-8 text: " + std::string(rel));
  std::string out = "{\"content\":";
  append_json_string(out, content);
  out += ",\"modified_ms\":" + std::to_string(ms) + "}";
  return Outcome::ok_serialized(std::move(out));
}

Outcome root_path(const fs::path& root) { return Outcome::ok(path_text(root)); }

Outcome read_text(std::string_view path) {
  // The system call would stop at a NUL and read another file than the one named.
  if (path.find('\0') != std::string_view::npos) return fail_invalid_path(path);
  std::string bytes;
  if (auto ec = read_file(fs::path(std::string(path)), bytes)) return fail_io(ec);
  return Outcome::ok(to_utf8_lossy(bytes));
}

}  // namespace tavlo::store
