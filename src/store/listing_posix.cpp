// The whole-library listing, written straight to JSON text: the page reads every
// note in one answer, so this walk is the hot path of every reload. The heads
// listing is the same walk answering only the start of each note.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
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
// The packs sent ahead of a walk (see list_walk) go in larger pieces: they are ready at once.
constexpr size_t kPacksPieceBytes = 1024 * 1024;

// How much of a note's body follows its front-matter block in a head: enough for
// the list card's excerpt in all but odd cases (the page reads those whole). Every
// byte more is fifty megabytes more to hand over in a library of 100,000 notes.
constexpr size_t kHeadBodyBytes = 512;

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

// The heads of the last heads listing, kept between runs in one file: a note whose
// file still has the same modification time and size is answered from there
// without being opened, so a large library lists in the time of its folder walk.
//
// The file: the line "tavlo-heads-3 <index sum> <heads sum> <index bytes> <packs>",
// then the index, a line per note in the order of the walk that wrote it,
// "<ms> <size> <head at> <head bytes> <rel>[ <pack>]", then the heads: each
// note's listing line, found by its place and length. A listing reads only the
// index while every note it needs is answered by its pack (below), and the heads
// only when one is not: at 50,000 notes the index is a third of the file. Only
// this code writes it; a part of any other shape, or whose sum does not match,
// is no cache at all.
//
// A note's pack is what the page made of its head (the page sends those back,
// see write_heads_packs), `[<excerpt or null>,<fields>]`, so the page need not
// read the head again: the listing then answers the pack in place of the head
// (see list_walk). Packs are the work of one build of the page, named by
// `<packs>`; a listing for another build answers the heads.
constexpr std::string_view kHeadsCacheMagic = "tavlo-heads-3 ";
// Every listing line opens with its rel: this key, then the rel as a JSON string.
constexpr std::string_view kRelKey = "{\"rel\":";

// A sum of a part of the cache, so a file cut short or changed by anything else is never answered from.
std::uint64_t cache_sum(std::string_view bytes) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
  h ^= h >> 33;
  return h * 0xc4ceb9fe1a85ec53ull;
}

// Reads a decimal number at `at`, up to the character `end` after it; false when there is none.
bool read_number(std::string_view text, size_t& at, std::uint64_t& out, char end = ' ') {
  size_t start = at;
  out = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 19) out = out * 10 + (text[at++] - '0');
  return at > start && at < text.size() && text[at++] == end;
}

// The JSON string that starts at `at` in `text` (quotes included), or empty.
std::string_view json_string_at(std::string_view text, size_t at) {
  if (text.substr(at, 1) != "\"") return {};
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return text.substr(at, i + 1 - at);
  }
  return {};
}

// Splits a pack the page wrote, `[<a JSON string or null>,<fields>]`, into those two; false when it is of another shape.
bool split_pack(std::string_view pack, std::string_view& excerpt, std::string_view& fields) {
  if (!pack.starts_with('[') || !pack.ends_with(']')) return false;
  std::string_view first = pack.starts_with("[null,") ? pack.substr(1, 4) : json_string_at(pack, 1);
  size_t end = 1 + first.size();
  if (first.empty() || end >= pack.size() - 1 || pack[end] != ',') return false;
  excerpt = pack.substr(1, end - 1);
  fields = pack.substr(end + 1, pack.size() - end - 2);
  return !fields.empty();
}

struct CachedHead {
  std::uint64_t ms = 0;
  std::uint64_t size = 0;
  // The rel as the listing writes it (a JSON string, quotes included).
  std::string_view rel;
  // Where the note's listing line is in the heads part.
  std::uint64_t head_at = 0, head_bytes = 0;
  // The page's pack of this build, and its two parts; empty when it has none.
  std::string_view pack, excerpt, fields;
  // Among the packs of the cache as a listing sends them: this one's place.
  size_t pack_no = 0;
};

// The file's parts, as one text and as the file's.
struct CacheParts {
  std::string index, heads;
  void add(std::uint64_t ms, std::uint64_t size, std::string_view rel, std::string_view pack, std::string_view line) {
    index += std::to_string(ms);
    index += ' ';
    index += std::to_string(size);
    index += ' ';
    index += std::to_string(heads.size());
    index += ' ';
    index += std::to_string(line.size());
    index += ' ';
    index += rel;
    if (!pack.empty()) {
      index += ' ';
      index += pack;
    }
    index += '\n';
    heads += line;
    heads += '\n';
  }
  std::string file_text(std::string_view packs) const {
    std::string text(kHeadsCacheMagic);
    text += std::to_string(cache_sum(index));
    text += ' ';
    text += std::to_string(cache_sum(heads));
    text += ' ';
    text += std::to_string(index.size());
    text += ' ';
    text += packs;
    text += '\n';
    text.reserve(text.size() + index.size() + heads.size());
    text += index;
    text += heads;
    return text;
  }
};

class HeadsCache {
 public:
  // Empty when the file is missing, or of any other shape than this code writes.
  // Packs of another build than `packs` are left out.
  HeadsCache(const fs::path* file, std::string_view packs) : packs_(valid_packs_name(packs) ? packs : "-") {
    if (!file || !load(*file)) {
      entries_.clear();
      index_.clear();
      close_file();
    }
  }
  ~HeadsCache() { close_file(); }
  HeadsCache(const HeadsCache&) = delete;
  HeadsCache& operator=(const HeadsCache&) = delete;

  // The note `escaped_rel`. A walk meets the notes in the order the file has them,
  // so the one after the last found is tried first, and the rels are mapped only
  // when the library's order has changed. Not for two threads at once.
  const CachedHead* find(std::string_view escaped_rel) const {
    if (next_ < entries_.size() && entries_[next_].rel == escaped_rel) return &entries_[next_++];
    if (by_rel_.empty() && !entries_.empty()) {
      by_rel_.reserve(entries_.size());
      for (size_t i = 0; i < entries_.size(); ++i) by_rel_.emplace(entries_[i].rel, i);
    }
    auto it = by_rel_.find(escaped_rel);
    if (it == by_rel_.end()) return nullptr;
    next_ = it->second + 1;
    return &entries_[it->second];
  }
  size_t size() const { return entries_.size(); }
  size_t index_bytes() const { return index_.size(); }
  // How many notes the file holds with packs of this build.
  size_t packed() const { return packed_; }

  // The packs as a listing sends them before its walk (see list_walk): their fields,
  // where each excerpt starts in the last line, and their excerpts, each line `[…],`.
  // Handed on in pieces of about `piece` bytes as they are written, so the first is
  // on its way while the rest are made, and no copy of the whole is ever made.
  void emit_packs(std::string& out, size_t piece, const ListingSink& emit) const {
    auto flush = [&](bool full) {
      if (full && out.size() < piece) return;
      emit(std::move(out));
      out.clear();
      out.reserve(piece + 65536);
    };
    auto line = [&](auto&& each) {
      out += '[';
      bool first = true;
      for (const auto& head : entries_) {
        if (head.fields.empty()) continue;
        if (!first) out += ',';
        first = false;
        each(head);
        flush(true);
      }
      out += "],\n";
    };
    line([&](const CachedHead& head) { out += head.fields; });
    size_t at = 1;
    line([&](const CachedHead& head) {
      out += std::to_string(at);
      at += head.excerpt.size() + 1;
    });
    line([&](const CachedHead& head) { out += head.excerpt; });
    flush(false);
  }
  const std::string& packs() const { return packs_; }

  // The listing line of `head`; empty when the heads part cannot be read whole as written.
  std::string_view line(const CachedHead& head) const {
    std::lock_guard lock(heads_mu_);
    if (!heads_read_) {
      heads_read_ = true;
      heads_ok_ = read_heads();
      close_file();
    }
    return heads_ok_ ? std::string_view(heads_).substr(head.head_at, head.head_bytes) : std::string_view();
  }

  // Gives the note `escaped_rel` the pack `pack`, when it is known at time `ms` and has none yet.
  bool add_pack(std::string_view escaped_rel, std::uint64_t ms, std::string_view pack) {
    const CachedHead* found = find(escaped_rel);
    if (!found || found->ms != ms || !found->pack.empty()) return false;
    CachedHead& head = entries_[static_cast<size_t>(found - entries_.data())];
    head.pack = owned_.emplace_back(pack);
    return split_pack(head.pack, head.excerpt, head.fields);
  }

  // The cache's text, as written to its file; empty when the heads part cannot be read.
  std::string text() const {
    CacheParts parts;
    for (const auto& head : entries_) {
      std::string_view kept = line(head);
      if (kept.empty()) return {};
      parts.add(head.ms, head.size, head.rel, head.pack, kept);
    }
    return parts.file_text(packs_);
  }

 private:
  bool load(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string header(256, '\0');
    if (!read_at(0, header)) return false;
    size_t eol = header.find('\n');
    if (!header.starts_with(kHeadsCacheMagic) || eol == std::string::npos) return false;
    // The sums, as written: a sum may have more digits than a number read here.
    std::string_view fields = std::string_view(header).substr(0, eol);
    size_t at = kHeadsCacheMagic.size();
    size_t space = fields.find(' ', at);
    std::string_view index_sum = fields.substr(at, space - at);
    at = space == std::string_view::npos ? fields.size() : space + 1;
    space = fields.find(' ', at);
    heads_sum_ = fields.substr(at, space - at);
    at = space == std::string_view::npos ? fields.size() : space + 1;
    std::uint64_t index_bytes = 0;
    if (index_sum.empty() || heads_sum_.empty() || !read_number(header, at, index_bytes) || at > eol) return false;
    if (eol + 1 + index_bytes > static_cast<std::uint64_t>(st.st_size)) return false;
    bool same_packs = fields.substr(at) == packs_;
    heads_from_ = eol + 1 + index_bytes;
    heads_size_ = static_cast<size_t>(st.st_size) - heads_from_;
    const size_t heads_size = heads_size_;
    index_.resize(index_bytes);
    if (!read_at(eol + 1, index_) || std::to_string(cache_sum(index_)) != index_sum) return false;
    std::string_view index(index_);
    entries_.reserve(index.size() / 64);
    for (at = 0; at < index.size();) {
      size_t end = index.find('\n', at);
      if (end == std::string_view::npos) return false;
      CachedHead head;
      if (!read_number(index, at, head.ms) || !read_number(index, at, head.size) || !read_number(index, at, head.head_at) ||
          !read_number(index, at, head.head_bytes) || at > end || head.head_at >= heads_size || head.head_bytes >= heads_size - head.head_at) {
        return false;
      }
      head.rel = json_string_at(index.substr(0, end), at);
      if (head.rel.empty()) return false;
      at += head.rel.size();
      if (at < end) {
        if (index[at] != ' ' || !split_pack(index.substr(at + 1, end - at - 1), head.excerpt, head.fields)) return false;
        head.pack = index.substr(at + 1, end - at - 1);
        if (!same_packs) head.pack = head.excerpt = head.fields = {};
        if (same_packs) head.pack_no = packed_++;
      }
      entries_.push_back(head);
      at = end + 1;
    }
    return true;
  }

  // Reads the heads part, from the file this cache was loaded from (a newer one may have replaced it since).
  bool read_heads() const {
    heads_.resize(heads_size_);
    if (!read_at(heads_from_, heads_) || std::to_string(cache_sum(heads_)) != heads_sum_) return false;
    // Every line must be where the index places it, and a listing line of its note.
    std::string_view heads(heads_);
    for (const auto& head : entries_) {
      std::string_view line = heads.substr(head.head_at, head.head_bytes);
      if (heads.substr(head.head_at + head.head_bytes, 1) != "\n" || !line.starts_with(kRelKey) || !line.ends_with('}') ||
          line.substr(kRelKey.size(), head.rel.size()) != head.rel) {
        return false;
      }
    }
    return true;
  }

  // Fills `out` from the file at `offset`: the whole of it, or up to the file's end for the header.
  bool read_at(std::uint64_t offset, std::string& out) const {
    size_t got = 0;
    while (got < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (offset == 0 && got < out.size()) out.resize(got);
    return got == out.size();
  }

  void close_file() const {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string packs_;
  // The file stays open until its heads are read, so they are those of the index read.
  mutable int fd_ = -1;
  std::string heads_sum_;
  std::uint64_t heads_from_ = 0;
  size_t heads_size_ = 0;
  std::string index_;
  mutable std::string heads_;
  mutable std::mutex heads_mu_;
  mutable bool heads_read_ = false, heads_ok_ = false;
  std::vector<CachedHead> entries_;
  size_t packed_ = 0;
  mutable size_t next_ = 0;
  mutable std::unordered_map<std::string_view, size_t> by_rel_;
  // Packs added since the file was read; a deque keeps their places.
  std::deque<std::string> owned_;
};

// Reading and writing the cache file, one at a time.
std::mutex& cache_file_mutex() {
  static std::mutex mu;
  return mu;
}

// The stamp of a library (see library_stamp): two 32-bit FNV-1a lanes, with different
// multipliers, over the bytes of every note's rel and time and then every folder.
class StampHash {
 public:
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      a_ = (a_ ^ c) * 0x01000193u;
      b_ = (b_ ^ c) * 0x5bd1e995u;
    }
  }
  void note(std::string_view rel, std::uint64_t ms) {
    add(rel);
    add(std::string_view("\0", 1));
    add(std::to_string(ms));
    add("\n");
    ++notes_;
  }
  std::string text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", a_, b_);
    return std::to_string(notes_) + "-" + hex;
  }

 private:
  std::uint32_t a_ = 0x811c9dc5u, b_ = 0x050c5d1fu;
  size_t notes_ = 0;
};

class Walker {
 public:
  Walker(std::string& notes, const ListingSink& emit, bool heads, const HeadsCache* cache = nullptr)
      : notes_(notes), emit_(emit), heads_(heads), cache_(cache) {}
  // A walk that only stamps each note with its time (see library_stamp): reading none,
  // or with `read`, reading each to leave out those the listing leaves out.
  Walker(StampHash& stamps, bool read) : notes_(unused_), emit_(no_sink_), heads_(false), stamps_(&stamps), stamp_reads_(read) {}

  // Every note listed, for the next cache: those the cache answered, and the fresh ones kept here.
  struct Listed {
    std::uint64_t ms, size;
    const CachedHead* cached;
  };
  struct Fresh {
    std::string rel, line;
  };
  std::vector<Listed> listed;
  std::vector<Fresh> fresh;
  size_t from_cache = 0;
  // The notes answered by their packs: as JSON arrays still open, each one's place in
  // the walk and the place of its pack among those sent.
  std::string places, which;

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
      if (stamps_) {
        std::uint64_t ms = 0;
        if (stamp_reads_) {
          if (read_note(::dirfd(dir), e->d_name, content, ms) && is_valid_utf8(content)) stamps_->note(child_rel, ms);
        } else if (struct stat st {}; ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
          stamps_->note(child_rel, mtime_ms(st));
        }
        continue;
      }
      std::uint64_t ms = 0;
      // The cache knows a note by its rel as the listing writes it.
      std::string escaped_rel;
      if (cache_) {
        append_json_string(escaped_rel, child_rel);
        // Only a note the cache knows is looked at before it is read: a first listing reads every note.
        const CachedHead* known = cache_->find(escaped_rel);
        struct stat st {};
        if (known && (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))) continue;
        bool same = known && known->ms == mtime_ms(st) && known->size == static_cast<std::uint64_t>(st.st_size);
        // A head is taken from the cache only if its part of the file reads as written.
        std::string_view line = same && known->fields.empty() ? cache_->line(*known) : std::string_view();
        if (same && (!known->fields.empty() || !line.empty())) {
          if (known->fields.empty()) {
            notes_ += first_ ? "\n" : ",\n";
            first_ = false;
            notes_ += line;
          } else {
            // Its pack went first: it is placed among the notes at the end.
            bool first_pack = places.empty();
            places += first_pack ? "[" : ",";
            places += std::to_string(listed.size());
            which += first_pack ? "[" : ",";
            which += std::to_string(known->pack_no);
          }
          listed.push_back({known->ms, known->size, known});
          ++from_cache;
          if (notes_.size() >= kPieceBytes) flush();
          continue;
        }
      }
      if (!read_note(::dirfd(dir), e->d_name, content, ms) || !is_valid_utf8(content)) continue;
      // One entry a line: JSON all the same, and a reader can find where each
      // entry ends without parsing the text inside it.
      notes_ += first_ ? "\n" : ",\n";
      first_ = false;
      size_t line_start = notes_.size();
      notes_ += kRelKey;
      if (cache_) notes_ += escaped_rel;
      else append_json_string(notes_, child_rel);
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
      if (cache_) {
        fresh.push_back({std::move(escaped_rel), std::string(notes_, line_start)});
        listed.push_back({ms, content.size(), nullptr});
      }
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
      // One byte more than the file holds: a read that stops short at its size has
      // reached its end, and a listing of thousands of notes saves a read each.
      const size_t size = static_cast<size_t>(st.st_size);
      out.resize(size + 1);
      size_t got = 0;
      while (ok) {
        if (got == out.size()) out.resize(out.size() + 65536);  // the file grew meanwhile
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == size) break;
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
  const HeadsCache* cache_;
  StampHash* stamps_ = nullptr;
  bool stamp_reads_ = false;
  std::string unused_;
  ListingSink no_sink_;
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

// Cache upkeep runs on threads of its own at the lowest priority: it is never in a
// hurry, and the page is drawing its first screen from the listing meanwhile.
void lower_priority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); }

// The cache is written beside the answer, on a thread of its own: the page has its
// listing by then, and the commands queued behind the listing need not wait for a
// write of tens of megabytes. A listing first waits for the write before it.
class CacheWriter {
 public:
  ~CacheWriter() { wait(); }
  void wait() {
    std::lock_guard lock(mu_);
    if (thread_.joinable()) thread_.join();
  }
  void start(std::function<void()> work) {
    std::lock_guard lock(mu_);
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread(std::move(work));
  }

 private:
  std::mutex mu_;
  std::thread thread_;
};

CacheWriter& cache_writer() {
  // The file's lock is made first, so at exit it outlives the writer, which waits for its thread.
  cache_file_mutex();
  static CacheWriter writer;
  return writer;
}

// Writes the heads of this listing for the next one, unless they are those the cache held already.
// (`cache` is kept alive with it: the notes taken from it point into it.)
void keep_heads(const fs::path& file, std::shared_ptr<HeadsCache> cache, Walker& walker) {
  if (walker.from_cache == walker.listed.size() && cache->size() == walker.listed.size()) return;
  auto listed = std::make_shared<std::vector<Walker::Listed>>(std::move(walker.listed));
  auto fresh = std::make_shared<std::vector<Walker::Fresh>>(std::move(walker.fresh));
  cache_writer().start([file, cache, listed, fresh] {
    lower_priority();
    CacheParts parts;
    size_t next = 0;
    for (const auto& note : *listed) {
      if (!note.cached) {
        const auto& [rel, line] = (*fresh)[next++];
        parts.add(note.ms, note.size, rel, {}, line);
        continue;
      }
      // A head whose part of the old file no longer reads is left out: that note is read again next time.
      std::string_view line = cache->line(*note.cached);
      if (!line.empty()) parts.add(note.ms, note.size, note.cached->rel, note.cached->pack, line);
    }
    std::string text = parts.file_text(cache->packs());
    // A cache: rebuilt when lost, so it need not wait for the disk; a failed write only costs the next listing time.
    std::lock_guard lock(cache_file_mutex());
    make_dirs(file.parent_path());
    write_file_atomic(file, text, /*durable=*/false);
  });
}

struct CacheUse {
  const fs::path* file = nullptr;
  std::string_view packs;
};

// Held while a library is stamped: a listing asked for at the same time waits for the
// stamp, which the first screen waits for, rather than slowing it down on a busy machine.
std::mutex& stamp_walk_mutex() {
  static std::mutex mu;
  return mu;
}

// The listing: `[[`, a line per note, then `],[<folders>]]`. When the cache holds
// packs of the page's build, they go first, before the walk, so the page reads
// them while the library is walked: `[{"packs":<n>},`, their three lines (see
// append_packs), `[`, the lines of the notes not answered by a pack, `],[<folders>],`,
// then the places in the walk of the notes that are, and which pack each one is.
void list_walk(const fs::path& root, const ListingSink& emit, bool heads, CacheUse use = {}) {
  { std::lock_guard after_stamp(stamp_walk_mutex()); }
  std::string out;
  out.reserve(kPieceBytes + 65536);
  std::shared_ptr<HeadsCache> cache;
  if (use.file) {
    cache_writer().wait();
    std::lock_guard lock(cache_file_mutex());
    cache = std::make_shared<HeadsCache>(use.file, use.packs);
  }
  bool packs = cache && cache->packed() > 0;
  if (packs) {
    out += "[{\"packs\":";
    out += std::to_string(cache->packed());
    out += "},\n";
    cache->emit_packs(out, kPacksPieceBytes, emit);
    out += '[';
  } else {
    out += "[[";
  }
  Walker walker(out, emit, heads, cache.get());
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
  out += ']';
  if (packs) {
    for (std::string* line : {&walker.places, &walker.which}) {
      out += ",\n";
      out += line->empty() ? "[" : *line;
      out += ']';
    }
  }
  out += ']';
  emit(std::move(out));
  if (cache && fd >= 0) keep_heads(*use.file, std::move(cache), walker);
}

Outcome joined(const fs::path& root, bool heads, CacheUse use = {}) {
  std::string all;
  list_walk(root, [&all](std::string&& piece) {
    if (all.empty()) all = std::move(piece);
    else all += piece;
  }, heads, use);
  return Outcome::ok_serialized(std::move(all));
}

}  // namespace

void list_all(const fs::path& root, const ListingSink& emit) { list_walk(root, emit, false); }

bool valid_packs_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

std::string library_stamp(const fs::path& root, StampOf of) {
  std::lock_guard walking(stamp_walk_mutex());
  StampHash stamps;
  Walker walker(stamps, of == StampOf::ListedNotes);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walker.walk(fd, "");
  std::sort(walker.folders.begin(), walker.folders.end());
  stamps.add(std::string_view("\x02", 1));
  for (const auto& folder : walker.folders) {
    stamps.add(folder);
    stamps.add("\n");
  }
  return stamps.text();
}
void wait_for_cache_writes() { cache_writer().wait(); }

void list_heads(const fs::path& root, const ListingSink& emit, const fs::path* cache_file, std::string_view packs) {
  list_walk(root, emit, true, {cache_file, packs});
}
Outcome list_all(const fs::path& root) { return joined(root, false); }
Outcome list_heads(const fs::path& root, const fs::path* cache_file, std::string_view packs) {
  return joined(root, true, {cache_file, packs});
}

Outcome write_heads_packs(const fs::path& cache_file, std::string_view text) {
  size_t eol = text.find('\n');
  std::string_view packs = text.substr(0, eol);
  if (eol == std::string_view::npos || !valid_packs_name(packs)) return Outcome::fail("the packs do not name their build");
  cache_writer().wait();
  Outcome out = Outcome::ok();
  std::thread work([&] {
    lower_priority();
    std::lock_guard lock(cache_file_mutex());
    HeadsCache cache(&cache_file, packs);
    size_t added = 0;
    for (size_t at = eol + 1; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::uint64_t ms = 0;
      std::string_view pack;
      if (read_number(text, at, ms) && at <= end) pack = text.substr(at, end - at);
      // Each pack is written into the listing as it is, in place of the head: only the page's
      // own shape goes in, `[<excerpt or null>,[<rel>,<time>,…]]`, for this note and time.
      json value = json::parse(pack, nullptr, false);
      std::string_view excerpt, fields;
      bool shaped = value.is_array() && value.size() == 2 && (value[0].is_string() || value[0].is_null()) &&
                    value[1].is_array() && value[1].size() >= 2 && split_pack(pack, excerpt, fields) && fields.starts_with('[') && fields.ends_with(']');
      if (!shaped || !value[1][0].is_string() || value[1][1] != ms) {
        out = Outcome::fail("a pack is not the page's record of a listed note");
        return;
      }
      std::string escaped;
      append_json_string(escaped, value[1][0].get<std::string>());
      if (cache.add_pack(escaped, ms, pack)) ++added;
      at = end + 1;
    }
    std::string kept = added > 0 ? cache.text() : std::string();
    // Heads that no longer read as written keep no packs: the next listing reads their notes again.
    if (kept.empty()) added = 0;
    if (added > 0) {
      if (auto ec = write_file_atomic(cache_file, kept, /*durable=*/false)) {
        out = fail_io(ec);
        return;
      }
    }
    out = Outcome::ok(added);
  });
  work.join();
  return out;
}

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
