// Process start: options of the shell, the setup step, then the window or the browser mode.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bridge/executor.hpp"
#include "lib/desktop.hpp"
#include "lib/setup.hpp"
#include "shell/server.hpp"
#include "shell/window.hpp"

namespace {

struct Options {
  bool browser = false;
  int port = 0;
};

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "error while running TAVLO: %s\n", text.c_str());
  std::exit(1);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--browser") {
      o.browser = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end || p < 1 || p > 65535) fatal("--port needs a number from 1 to 65535");
      o.port = static_cast<int>(p);
    } else if (a == "--help" || a == "-h") {
      std::puts("usage: tavlo [--browser] [--port N]");
      std::exit(0);
    } else {
      fatal("unknown option " + a + " (usage: tavlo [--browser] [--port N])");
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

  tavlo::Host host = tavlo::make_host(ready.state);
  tavlo::Executor executor(host);
  tavlo::Server server(executor, {opts.port, ready.asset_roots});
  if (auto err = server.start(); !err.empty()) fatal(err);

  if (window) return tavlo::run_window(server.launch_url(), ready.state.settings_file);
  return serve_until_signal(server);
}
