// The loopback transport: the page's commands over HTTP on a loopback address, the
// embedded front end, and local images through the asset path. Every request
// must carry this launch's secret cookie and name this server as its Host.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/executor.hpp"

namespace tavlo {

struct ServerOptions {
  // 0: any free port. Nothing of the page depends on the address staying the same.
  int port = 0;
  std::vector<std::filesystem::path> asset_roots;  // trees /asset/ may serve from
  // The stored theme ("dark", "light" or ""), asked each time the page is served,
  // so its first frame already has the user's colours.
  std::function<std::string()> page_theme;
};

class Server {
 public:
  Server(Executor& executor, ServerOptions options);
  ~Server();

  // Binds a random address of 127.0.0.0/8 (127.0.0.1 where no other one can be
  // bound) and starts serving on background threads. Error text on failure.
  std::string start();
  void stop();

  // The data of the "hello" event that opens every /events stream ("{}" unless
  // set). Set before start().
  void set_greeting(std::function<std::string()> greeting);

  // Sends one event to every page listening on /events (Server-Sent Events);
  // `data` is one line of JSON. Any thread may call; it never blocks on a page.
  void publish(const std::string& event, const std::string& data);

  int port() const;
  const std::string& address() const;  // 127.x.y.z
  // http://<address>:<port>/?launch=<secret>: opening it admits one browser.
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
