// Watching the notes root with inotify: one watch per folder the listing walks,
// bursts coalesced on a thread of the watcher's own.
#include "store/watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::store {

using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

// Past this many notes in one burst (a branch switched by hand), one whole new
// listing, read off the page's main thread, costs less than an event with every text.
constexpr size_t kMostNotesInABurst = 5000;

std::string join_rel(const std::string& dir, std::string_view name) {
  std::string text = to_utf8_lossy(name);
  return dir.empty() ? text : dir + "/" + text;
}

bool under(const std::string& rel, const std::string& folder) {
  return rel.size() > folder.size() && rel.compare(0, folder.size(), folder) == 0 && rel[folder.size()] == '/';
}

bool is_dir(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string changes_json(const Changes& c) {
  // Written straight to text like the listing: a pull can change a thousand notes at once.
  auto list = [](std::string& out, const std::vector<std::string>& rels) {
    out += '[';
    for (size_t i = 0; i < rels.size(); ++i) {
      if (i) out += ',';
      append_json_string(out, rels[i]);
    }
    out += ']';
  };
  size_t size = 128;
  for (const auto& n : c.notes) size += n.rel.size() + n.content.size() + 64;
  std::string out;
  out.reserve(size + size / 8);
  out += c.rescan ? "{\"rescan\":true,\"notes\":[" : "{\"rescan\":false,\"notes\":[";
  for (size_t i = 0; i < c.notes.size(); ++i) {
    const auto& n = c.notes[i];
    out += i ? ",{\"rel\":" : "{\"rel\":";
    append_json_string(out, n.rel);
    out += ",\"content\":";
    append_json_string(out, n.content);
    out += ",\"modified_ms\":" + std::to_string(n.modified_ms) + "}";
  }
  out += "],\"removed\":";
  list(out, c.removed);
  out += ",\"folders_added\":";
  list(out, c.folders_added);
  out += ",\"folders_removed\":";
  list(out, c.folders_removed);
  out += '}';
  return out;
}

struct Watcher::Impl {
  fs::path root;
  Deliver deliver;
  WatchOptions options;
  int fd = -1;
  int wake = -1;
  std::thread thread;
  std::atomic<bool> complete{true};

  // Only the watcher's thread touches these.
  std::unordered_map<int, std::string> folder_of;  // watch → folder rel
  std::set<std::string> notes_touched;
  std::set<std::string> folders_touched;
  bool rescan = false;
  // An own step is running: its events are read only once it is over.
  bool owning = false;
  Clock::time_point first{}, last{};

  // Requests from other threads.
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  unsigned drains_asked = 0, drains_done = 0;
  bool drain_discards = false;
  std::mutex own_mu;

  bool pending() const { return rescan || !notes_touched.empty() || !folders_touched.empty(); }

  void fell_back(const char* why) {
    std::fprintf(stderr, "TAVLO: %s; the notes folder is read again as a whole\n", why);
  }

  // Watches `rel` and every folder under it that the listing walks. `report`: its
  // notes and folders are new to the page (a folder made or moved in).
  void add_tree(const std::string& rel, bool report, std::set<std::pair<dev_t, ino_t>>& on_path) {
    fs::path path = rel.empty() ? root : root / rel;
    int wd = ::inotify_add_watch(fd, path.c_str(), kFolderMask);
    if (wd < 0) {
      // A folder gone meanwhile or unreadable is no loss: the listing skips it too.
      if ((errno == ENOSPC || errno == ENOMEM) && complete.exchange(false)) {
        fell_back("the system's limit of watched folders is reached");
        rescan = true;
      }
      return;
    }
    folder_of[wd] = rel;
    int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    struct stat self {};
    if (::fstat(dfd, &self) != 0 || !on_path.insert({self.st_dev, self.st_ino}).second) {
      ::close(dfd);
      return;  // a link back up the tree
    }
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
      ::close(dfd);
      return;
    }
    while (struct dirent* e = ::readdir(dir)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        folder = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (listing_skips(name, rel.empty(), folder)) continue;
      std::string child = join_rel(rel, name);
      if (folder) {
        if (report) folders_touched.insert(child);
        add_tree(child, report, on_path);
      } else if (report && is_note_name(name)) {
        notes_touched.insert(child);
      }
    }
    ::closedir(dir);
    on_path.erase({self.st_dev, self.st_ino});
  }

  void add_tree(const std::string& rel, bool report) {
    std::set<std::pair<dev_t, ino_t>> on_path;
    add_tree(rel, report, on_path);
  }

  void drop_tree(const std::string& rel) {
    for (auto it = folder_of.begin(); it != folder_of.end();) {
      if (it->second == rel || under(it->second, rel)) {
        ::inotify_rm_watch(fd, it->first);
        it = folder_of.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Starts over: every watch again, and the page reads everything.
  void restart(bool report) {
    for (const auto& [wd, rel] : folder_of) ::inotify_rm_watch(fd, wd);
    folder_of.clear();
    add_tree("", false);
    if (report) rescan = true;
  }

  void handle(const inotify_event& ev, bool own) {
    if (ev.mask & IN_Q_OVERFLOW) {
      fell_back("too many changes at once for the event queue");
      restart(!own);
      return;
    }
    auto found = folder_of.find(ev.wd);
    if (found == folder_of.end()) return;
    if (ev.mask & IN_IGNORED) {
      folder_of.erase(found);
      return;
    }
    std::string dir = found->second;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Only the root matters here: a folder inside is reported by its parent.
      if (dir.empty()) {
        restart(!own);
      }
      return;
    }
    if (ev.len == 0) return;
    std::string_view name(ev.name);
    bool folder = ev.mask & IN_ISDIR;
    if (listing_skips(name, dir.empty(), folder)) return;
    std::string rel = join_rel(dir, name);
    if (folder) {
      if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) drop_tree(rel);
      if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
        drop_tree(rel);
        add_tree(rel, !own);
      }
      if (!own) folders_touched.insert(rel);
    } else if (!own && is_note_name(name)) {
      notes_touched.insert(rel);
    }
  }

  // Reads every event queued so far.
  void read_events(bool own) {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bool was_pending = pending();
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        handle(*ev, own);
        p += sizeof(inotify_event) + ev->len;
      }
      if (!was_pending && pending()) first = Clock::now();
      if (pending() && !own) last = Clock::now();
    }
  }

  Changes collect() {
    Changes out;
    out.rescan = rescan || notes_touched.size() > kMostNotesInABurst;
    if (out.rescan) {
      rescan = false;
      notes_touched.clear();
      folders_touched.clear();
      return out;
    }
    // A note inside a folder that is gone goes with it; the page drops those itself.
    for (const auto& rel : folders_touched) {
      if (is_dir(root / rel)) {
        if (rel != ".trash") out.folders_added.push_back(rel);
      } else {
        out.folders_removed.push_back(rel);
      }
    }
    // One buffer for the reading (it grows past each file's size to find its end);
    // each note keeps only its own bytes.
    std::string buffer;
    for (const auto& rel : notes_touched) {
      ChangedNote note{rel, {}, 0};
      if (read_listed_note(root / rel, buffer, note.modified_ms)) {
        note.content.assign(buffer);
        out.notes.push_back(std::move(note));
      } else {
        bool inside_gone = std::any_of(out.folders_removed.begin(), out.folders_removed.end(),
                                       [&](const std::string& f) { return under(rel, f); });
        if (!inside_gone) out.removed.push_back(rel);
      }
    }
    rescan = false;
    notes_touched.clear();
    folders_touched.clear();
    return out;
  }

  void loop() {
    run();
    // Whoever waits for a drain must not wait for ever on a loop that has ended.
    std::lock_guard lock(mu);
    stopping = true;
    cv.notify_all();
  }

  void run() {
    for (;;) {
      int timeout = -1;
      if (pending()) {
        auto now = Clock::now();
        auto due = std::min(last + options.quiet, first + options.longest);
        timeout = due <= now ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
      }
      pollfd fds[2] = {{owning ? -1 : fd, POLLIN, 0}, {wake, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(wake, &count, sizeof count);
        std::unique_lock lock(mu);
        if (stopping) return;
        if (drains_done != drains_asked) {
          read_events(drain_discards);
          owning = !drain_discards;
          drains_done = drains_asked;
          cv.notify_all();
        }
      }
      if (!owning && (fds[0].revents & POLLIN)) read_events(false);
      if (pending()) {
        auto now = Clock::now();
        if (now >= last + options.quiet || now >= first + options.longest) {
          Changes changes = collect();
          if (!changes.empty()) deliver(std::move(changes));
        }
      }
    }
  }

  // Has the watcher's thread read every event queued so far, as the host's own or not.
  void drain(bool discard) {
    std::unique_lock lock(mu);
    unsigned ticket = ++drains_asked;
    drain_discards = discard;
    std::uint64_t one = 1;
    [[maybe_unused]] auto put = ::write(wake, &one, sizeof one);
    cv.wait(lock, [&] { return drains_done >= ticket || stopping; });
  }
};

Watcher::Watcher(fs::path root, Deliver deliver, WatchOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  impl_->deliver = std::move(deliver);
  impl_->options = options;
}

Watcher::~Watcher() {
  if (impl_->thread.joinable()) {
    {
      std::lock_guard lock(impl_->mu);
      impl_->stopping = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto put = ::write(impl_->wake, &one, sizeof one);
    impl_->cv.notify_all();
    impl_->thread.join();
  }
  if (impl_->fd >= 0) ::close(impl_->fd);
  if (impl_->wake >= 0) ::close(impl_->wake);
}

std::string Watcher::start() {
  impl_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl_->fd < 0) return os_error_text({errno, std::generic_category()});
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->wake < 0) return os_error_text({errno, std::generic_category()});
  impl_->add_tree("", false);
  // The limit reached while starting is said once, in the log; nobody is listening yet.
  impl_->rescan = false;
  impl_->thread = std::thread([this] { impl_->loop(); });
  return {};
}

void Watcher::own(const std::function<void()>& step) {
  if (!impl_->thread.joinable()) return step();
  std::lock_guard serial(impl_->own_mu);
  impl_->drain(false);
  step();
  impl_->drain(true);
}

bool Watcher::complete() const { return impl_->complete.load(); }

}  // namespace tavlo::store
