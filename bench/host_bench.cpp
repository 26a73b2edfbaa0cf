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

#include <httplib.h>

#include "bridge/executor.hpp"
#include "lib/desktop.hpp"
#include "shell/server.hpp"

namespace fs = std::filesystem;
using tavlo::Call;
using tavlo::json;

namespace {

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

void shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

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

  const int runs = notes > 5000 ? 7 : 15;
  double cat = median_ms(runs, [&] { shell("find " + quote(root) + " -name '*.md' -print0 | xargs -0 cat >/dev/null"); });
  double cmd = median_ms(runs, [&] { run(host, "list_all").json_text(); });  // the answer is sent as text, so that counts

  tavlo::Executor executor(host);
  tavlo::Server server(executor, {0, {root}});
  if (auto err = server.start(); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  httplib::Client client("127.0.0.1", server.port());
  httplib::Headers cookie = {{"Cookie", server.cookie_name() + "=" + server.secret()}};
  size_t bytes = 0;
  double http = median_ms(runs, [&] {
    auto res = client.Post("/ipc/list_all", cookie, "", "application/json");
    if (!res || res->status != 200) std::exit(1);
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
      fs::remove_all(cp_target);
      shell("cp -r " + quote(root) + " " + quote(cp_target));
    });
    int n = 0;
    double backup = median_ms(copy_runs, [&] {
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
      host.now_ms = [i] { return 1'700'000'000'000ull + static_cast<unsigned long long>(i) * 200'000; };
      run(host, "snapshot", {{"rel", rel}, {"content", text + std::to_string(i)}, {"force", false}});
    }
    unsigned long long clock = 1'800'000'000'000ull;
    host.now_ms = [&clock] { return clock += 200'000; };
    int k = 0;
    double snap = median_ms(41, [&] {
      run(host, "snapshot", {{"rel", rel}, {"content", text + "v" + std::to_string(k++)}, {"force", false}});
    });
    std::printf("  %-34s %9.3f ms   (target < 2 ms) %s\n", "snapshot with 50 versions present", snap,
                snap < 2.0 ? "ok" : "OVER");
  }
  return 0;
}
