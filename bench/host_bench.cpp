// Host benchmarks against a generated library, each timed against a plain-tool
// floor measured in the same run:
//   tavlo_bench <notes-root> <work-dir>
// list_all (the command, and the whole answer through HTTP) against `cat` of the
// same files; backup_now against `cp -r`; one snapshot with 50 versions present.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "bridge/executor.hpp"
#include "lib/desktop.hpp"
#include "shell/server.hpp"
#include "store/watch.hpp"

namespace fs = std::filesystem;
using tavlo::Call;
using tavlo::json;

namespace {

// Returns the middle of the sorted times: 7 runs give index 3, the fourth fastest. `fn` is called
// `runs` + 1 times, so counters inside it advance once more than the samples, and `runs` must be
// at least 1.
double median_ms(int runs, const std::function<void()>& fn) {
  std::vector<double> t;
  fn();  // warm caches first: every figure here is a warm one
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// A non-zero status ends the whole benchmark, so a failed floor command can never enter a ratio as
// a fast time.
void shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Dispatches straight on the calling thread, with neither `emit` nor `exclusive` set, so the time
// covers the command without queue or transport. A failure exits, which keeps failed calls out of
// the medians.
tavlo::Outcome run(const tavlo::Host& host, const std::string& command, json args = json::object()) {
  Call c;
  c.command = command;
  c.args = std::move(args);
  auto out = tavlo::dispatch(host, c);
  if (!out.is_ok()) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(), out.error().c_str());
    std::exit(1);
  }
  return out;
}

double resident_mb() {
  long pages = 0, resident = 0;
  // The second field of statm is the resident size in pages; the first is read only to get past
  // it.
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// User plus system time of the whole process, all threads together, so work done on the watcher's
// side is counted as well.
double cpu_ms() {
  rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Watching the library: host memory it takes, CPU while nothing changes, and how
// long 1,000 notes rewritten at once (as a pull makes them) take to be delivered.
void watch_bench(const fs::path& root) {
  // These counters are updated by the callback while this thread polls them, hence atomic. They
  // are declared before the watcher so that they are destroyed after it.
  std::atomic<size_t> delivered{0};
  std::atomic<int> bursts{0};
  // The process's own idle cost first, so the watcher's share can be told apart.
  double cpu_start = cpu_ms();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double baseline = cpu_ms() - cpu_start;
  double before = resident_mb();
  std::atomic<double> json_ms{0};
  tavlo::store::Watcher watcher(root, [&](tavlo::store::Changes c) {
    // What the transport does with each burst before sending it.
    auto start = std::chrono::steady_clock::now();
    std::string text = tavlo::store::changes_json(c);
    json_ms = json_ms + std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Counts entries, not distinct notes: a note reported in two bursts adds two.
    delivered += c.notes.size();
    ++bursts;
  });
  // Failing to watch is reported but does not fail the benchmark; the rows printed earlier still
  // stand.
  if (auto err = watcher.start(); !err.empty()) {
    std::printf("  watching: not available here (%s)\n", err.c_str());
    return;
  }
  double memory = resident_mb() - before;
  // Idle from here: the watcher's own start (one watch a folder) has settled.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double cpu_before = cpu_ms();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Both windows last 3 s, so the baseline can be subtracted directly: 4.5 ms measured over a
  // baseline of 4.0 ms leaves 0.5 ms, which passes the limit of 1.
  double idle = std::max(0.0, cpu_ms() - cpu_before - baseline);  // below the baseline is noise
  std::vector<fs::path> notes;
  // The paths are gathered before the clock starts, so the walk is not part of the delivery time.
  // A smaller library gives fewer than 1,000, and the wait below uses the real number.
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() == ".md" && notes.size() < 1000) notes.push_back(e.path());
  }
  auto start = std::chrono::steady_clock::now();
  // Each temporary stream closes at the end of its statement, so a note is fully written before
  // the next is opened. The appended text stays in the library after the run.
  for (const auto& p : notes) std::ofstream(p, std::ios::app) << "\npulled\n";
  double written = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Gives up 10 s after the first write, so lost events cannot hang the benchmark; the row then
  // shows fewer notes delivered than written.
  while (delivered < notes.size() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %-34s %9.1f MB   (target < 10 MB) %s\n", "watching: host memory", memory, memory < 10 ? "ok" : "OVER");
  std::printf("  %-34s %9.1f ms   over 3 s idle, beyond the process's own %.1f ms (target 0) %s\n",
              "watching: CPU while idle", idle, baseline, idle < 1 ? "ok" : "OVER");
  std::printf("  %-34s %9.1f ms   from the first write (the writing took %.1f ms, the event's text %.1f ms); %zu of %zu notes in %d burst(s)\n",
              "watching: 1,000 notes rewritten", shown, written, json_ms.load(), delivered.load(), notes.size(), bursts.load());
}

// The verdict compares a ratio, not a time: 30 ms over a floor of 20 ms is 1.50, which still meets
// a target of 1.5.
void row(const char* what, double ms, double floor_ms, const char* floor_name, double target) {
  std::printf("  %-34s %9.1f ms   %-10s %9.1f ms   ratio %5.2f  (target <= %.2f) %s\n", what, ms, floor_name,
              floor_ms, ms / floor_ms, target, ms / floor_ms <= target ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavlo_bench <notes-root> <work-dir>\n");
    return 2;
  }
  tavlo::keep_large_buffers();  // as the app does
  fs::path root = fs::absolute(argv[1]);
  fs::path work = fs::absolute(argv[2]);
  fs::create_directories(work);
  tavlo::Host host = tavlo::make_host({root, work / "backups", work / "history", work / "settings.json"});
  size_t notes = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) notes += e.path().extension() == ".md";
  std::printf("library: %zu notes in %s\n", notes, root.c_str());

  // Large libraries get fewer runs to limit the total time; both counts are odd, so the median is
  // a real middle sample.
  const int runs = notes > 5000 ? 7 : 15;
  // NUL-separated names keep paths with spaces whole between find and xargs.
  double cat = median_ms(runs, [&] { shell("find " + quote(root) + " -name '*.md' -print0 | xargs -0 cat >/dev/null"); });
  double cmd = median_ms(runs, [&] { run(host, "list_all").json_text(); });  // the answer is sent as text, so that counts

  tavlo::Executor executor(host);
  tavlo::Server server(executor, {0, {root}});
  if (auto err = server.start(); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  httplib::Client client(server.address(), server.port());
  httplib::Headers cookie = {{"Cookie", server.cookie_name() + "=" + server.secret()}};
  size_t bytes = 0;
  double http = median_ms(runs, [&] {
    auto res = client.Post("/ipc/list_all", cookie, "", "application/json");
    if (!res || res->status != 200) {
      std::fprintf(stderr, "list_all through HTTP failed\n");
      std::exit(1);
    }
    bytes = res->body.size();
  });
  server.stop();
  std::printf("list_all answer: %.1f MB\n", static_cast<double>(bytes) / 1e6);
  row("list_all (command)", cmd, cat, "cat", 1.5);
  row("list_all (through HTTP)", http, cat, "cat", 2.0);

  if (tavlo::find_command("backup_now")) {
    fs::path cp_target = work / "cp-copy";
    const int copy_runs = notes > 5000 ? 5 : 9;
    double cp = median_ms(copy_runs, [&] {
      // With the target still present, `cp -r` would copy into a subfolder of it instead of making
      // the same copy again.
      fs::remove_all(cp_target);
      shell("cp -r " + quote(root) + " " + quote(cp_target));
    });
    int n = 0;
    double backup = median_ms(copy_runs, [&] {
      // Clearing the folder makes every run a first backup with nothing to prune, and puts a
      // deletion in the timing just as the `cp` side has.
      fs::remove_all(work / "backups");
      run(host, "backup_now", {{"stamp", "20260101-" + std::to_string(100000 + n++)}, {"keep", 10}});
    });
    row("backup_now", backup, cp, "cp -r", 1.3);
    fs::remove_all(cp_target);
    fs::remove_all(work / "backups");
  }

  if (tavlo::find_command("snapshot")) {
    const std::string rel = "bench/one-note.md";
    std::string text(3000, 'x');
    for (int i = 0; i < 50; ++i) {
      // Every version gets its own text and a time 200 s after the one before.
      host.now_ms = [i] { return 1'700'000'000'000ull + static_cast<unsigned long long>(i) * 200'000; };
      run(host, "snapshot", {{"rel", rel}, {"content", text + std::to_string(i)}, {"force", false}});
    }
    // Starts well after the last of the 50 seeded times, so the history never sees time run
    // backwards.
    unsigned long long clock = 1'800'000'000'000ull;
    // Holds a reference to the local `clock`, so no command that asks for the time may run on this
    // host after this block.
    host.now_ms = [&clock] { return clock += 200'000; };
    int k = 0;
    double snap = median_ms(41, [&] {
      run(host, "snapshot", {{"rel", rel}, {"content", text + "v" + std::to_string(k++)}, {"force", false}});
    });
    std::printf("  %-34s %9.3f ms   (target < 2 ms) %s\n", "snapshot with 50 versions present", snap,
                snap < 2.0 ? "ok" : "OVER");
  }

  // Must come last: it appends to the notes, which would change what the other rows measure.
  watch_bench(root);
  return 0;
}
