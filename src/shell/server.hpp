// The loopback transport: the page's commands over HTTP on 127.0.0.1, the
// embedded front end, and local images through the asset path. Every request
// must carry this launch's secret cookie and name this server as its Host.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/executor.hpp"

namespace tavlo {

struct ServerOptions {
  // 0: the first free one of a few fixed ports, else any free port. The page keeps
  // its settings in storage tied to the address, so a port that stays the same
  // from run to run keeps them.
  int port = 0;
  std::vector<std::filesystem::path> asset_roots;  // trees /asset/ may serve from
};

class Server {
 public:
  Server(Executor& executor, ServerOptions options);
  ~Server();

  // Binds 127.0.0.1 and starts serving on background threads. Error text on failure.
  std::string start();
  void stop();

  int port() const;
  // http://127.0.0.1:<port>/?launch=<secret>: opening it admits one browser.
  std::string launch_url() const;
  std::string cookie_name() const;
  const std::string& secret() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 128 random bits or more from the system's generator, as hex.
std::string make_secret();

}  // namespace tavlo
