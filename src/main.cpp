// Process start: options of the shell, the setup step, then the window or the browser mode.
#include <atomic>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "bridge/executor.hpp"
#include "git/git.hpp"
#include "lib/desktop.hpp"
#include "lib/setup.hpp"
#include "settings/settings.hpp"
#include "shell/instance.hpp"
#include "shell/server.hpp"
#include "shell/window.hpp"
#include "store/watch.hpp"

namespace {

struct Options {
  bool browser = false;
  int port = 0;
};

constexpr const char* kHelp =
    "Usage: tavlo [OPTION]...\n"
    "TAVLO, Markdown notes in Documents/TAVLO.\n"
    "\n"
    "  --browser   serve on a loopback address and print its launch address, without a window\n"
    "  --port N    serve on port N (1-65535) instead of a free one\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "error while running TAVLO: %s\n", text.c_str());
  std::exit(1);
}

// A mistake on the command line: said once, with the way to the help, and nothing starts.
[[noreturn]] void usage_error(const std::string& text) {
  std::fprintf(stderr, "tavlo: %s\nTry 'tavlo --help' for more information.\n", text.c_str());
  std::exit(2);
}

int port_number(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  int p = std::stoi(text);
  return p >= 1 && p <= 65535 ? p : 0;
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    bool inline_value = false;
    if (a.rfind("--port=", 0) == 0) {
      value = a.substr(7);
      a = "--port";
      inline_value = true;
    }
    if (a == "--browser") {
      o.browser = true;
    } else if (a == "--port") {
      if (!inline_value) {
        if (i + 1 >= argc) usage_error("option '--port' needs a port number");
        value = argv[++i];
      }
      o.port = port_number(value);
      if (o.port == 0) usage_error("invalid port '" + value + "': give a number from 1 to 65535");
    } else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::printf("TAVLO %.*s\n", static_cast<int>(tavlo::kVersion.size()), tavlo::kVersion.data());
      std::exit(0);
    } else {
      usage_error("unrecognized option '" + a + "'");
    }
  }
  return o;
}

int serve_until_signal(tavlo::Server& server) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  std::printf("%s\n", server.launch_url().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  server.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts = parse_options(argc, argv);
  tavlo::keep_large_buffers();
  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  bool window = !opts.browser && tavlo::window_available();

  auto setup = tavlo::run_setup(tavlo::desktop_setup_inputs());
  if (auto* err = std::get_if<std::string>(&setup)) fatal(*err);
  auto& ready = std::get<tavlo::SetupResult>(setup);

  // Two hosts on one notes folder would overwrite each other's edits: hand over to the running one.
  auto claim = tavlo::claim_instance(ready.state.notes_root);
  if (auto* err = std::get_if<std::string>(&claim)) fatal(*err);
  if (auto* running = std::get_if<tavlo::RunningElsewhere>(&claim)) {
    if (window) {
      std::fprintf(stderr, "TAVLO is already running; its window was brought to the front.\n");
    } else {
      std::printf("%s\n", running->launch_url.c_str());
    }
    return 0;
  }
  auto& instance = std::get<std::unique_ptr<tavlo::Instance>>(claim);
  // A sync cut off by the end of the last run left its repository halfway:
  // finish that before any command reads a note.
  if (auto err = tavlo::git::finish_interrupted_sync(ready.state.notes_root); !err.empty()) {
    std::fprintf(stderr, "TAVLO: an unfinished sync could not be undone: %s\n", err.c_str());
  }

  tavlo::Host host = tavlo::make_host(ready.state);
  // Outside changes go to the page as they happen; without watching the page
  // still works, reading the library when it is asked to.
  std::atomic<tavlo::Server*> events{nullptr};
  auto watcher_owner = std::make_unique<tavlo::store::Watcher>(
      ready.state.notes_root, [&events](tavlo::store::Changes changes) {
        if (auto* server = events.load()) {
          server->publish(changes.rescan ? "rescan" : "change", tavlo::store::changes_json(changes));
        }
      });
  auto& watcher = *watcher_owner;
  bool watching = false;
  if (auto err = watcher.start(); !err.empty()) {
    std::fprintf(stderr, "TAVLO: outside changes are not watched: %s\n", err.c_str());
  } else {
    watching = true;
    host.own_changes = [&watcher](const std::function<void()>& step) { watcher.own(step); };
  }
  tavlo::Executor executor(host);
  tavlo::Server server(executor, {opts.port, ready.asset_roots,
                                  [file = ready.state.settings_file] { return tavlo::settings::stored_theme(file); }});
  server.set_greeting([&watcher, watching] {
    return std::string(watching && watcher.complete() ? R"({"watching":true})" : R"({"watching":false})");
  });
  if (auto err = server.start(); !err.empty()) fatal(err);
  events = &server;
  if (auto err = instance->serve(server.launch_url(), window ? tavlo::raise_window : std::function<void()>());
      !err.empty()) {
    std::fprintf(stderr, "TAVLO: later starts will not find this one: %s\n", err.c_str());
  }

  int code = window ? tavlo::run_window(server.launch_url(), ready.state.settings_file) : serve_until_signal(server);
  // No command runs once the server has stopped; then the watcher, which publishes
  // to the server, ends before it.
  server.stop();
  events = nullptr;
  watcher_owner.reset();
  return code;
}
