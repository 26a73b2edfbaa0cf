#include "shell/server.hpp"

#include <sys/random.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "bridge/errors.hpp"
#include "shell/embedded.hpp"
#include "shell/task_pool.hpp"
#include "store/store.hpp"

namespace tavlo {
namespace fs = std::filesystem;
namespace {

constexpr time_t kIoTimeoutSeconds = 3;
constexpr size_t kMaxServerThreads = 128;

// Addresses of 127.0.0.0/8 tried before settling for 127.0.0.1 (a system where
// only that one answers).
constexpr int kAddressTries = 16;

// A loopback address other than 127.0.0.1, new at each start: browsers send a
// host's cookies to all its ports, and no other local server is reached under
// this name, so the launch cookie goes to this server alone.
std::string random_loopback() {
  // Not a secret (the cookie is); it only has to differ from other servers' names.
  static std::random_device source;
  unsigned bits = source();
  unsigned a = bits & 0xff, b = (bits >> 8) & 0xff, c = 1 + ((bits >> 16) % 254);  // neither .0 nor .255
  if (a == 0 && b == 0 && c == 1) c = 2;
  return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

std::string_view mime_type(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) {
    for (char c : path.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},  {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},          {"svg", "image/svg+xml"},
      {"png", "image/png"},                  {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},                {"gif", "image/gif"},
      {"webp", "image/webp"},                {"avif", "image/avif"},
      {"bmp", "image/bmp"},                  {"ico", "image/x-icon"},
      {"woff", "font/woff"},                 {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},                   {"otf", "font/otf"},
      {"wasm", "application/wasm"},          {"txt", "text/plain; charset=utf-8"},
      {"md", "text/plain; charset=utf-8"},   {"map", "application/json"},
      {"mp3", "audio/mpeg"},                 {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},                  {"oga", "audio/ogg"},
      {"m4a", "audio/mp4"},                  {"flac", "audio/flac"},
      {"mp4", "video/mp4"},                  {"m4v", "video/mp4"},
      {"webm", "video/webm"},                {"ogv", "video/ogg"},
      {"mov", "video/quicktime"},
  };
  for (const auto& [e, t] : kTypes) {
    if (e == ext) return t;
  }
  return "application/octet-stream";
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string cookie_value(const httplib::Request& req, const std::string& name) {
  std::string header = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    pos = end + 1;
  }
  return {};
}

// The HTTP layer hands header values over already percent-decoded once. Encoding
// them again ('%' and every byte outside visible ASCII) gives the bridge back the
// text the page sent, so its own decoding runs exactly once.
std::string reencode_header(const std::string& decoded) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : decoded) {
    if (c == '%' || c < 0x20 || c > 0x7e) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// "attachment" with the file's own name, percent-encoded so that no byte of a
// name (quotes, line ends) can change the header.
std::string download_disposition(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "attachment; filename*=UTF-8''";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void send_json(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Handed over without a copy: a library listing runs to tens of megabytes.
  auto text = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(text->size(), "application/json",
                           [text](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(text->data() + offset, length);
                           });
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  send_json(res, status, json(text).dump());
}

// The pieces of one streamed answer, from the executor's thread to the HTTP one.
class AnswerStream {
 public:
  void push(std::string&& piece) {
    {
      std::lock_guard lock(mu_);
      pieces_.push_back(std::move(piece));
      started_ = true;
    }
    cv_.notify_all();
  }

  void finish(Outcome out) {
    {
      std::lock_guard lock(mu_);
      if (!out.is_ok()) failure_ = std::move(out).json_text();
      done_ = true;
    }
    cv_.notify_all();
  }

  // Waits for the first piece or the end: the failure text when the call failed
  // before handing on anything.
  std::optional<std::string> failure_before_output() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return started_ || done_; });
    if (!started_ && failure_) return failure_;
    return std::nullopt;
  }

  // Takes the next piece (empty at the end); false once nothing more will come.
  bool next(std::string& piece) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !pieces_.empty() || done_; });
    if (pieces_.empty()) return false;
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    return !pieces_.empty() || !done_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> pieces_;
  std::optional<std::string> failure_;
  bool started_ = false;
  bool done_ = false;
};

// One page listening on /events: what is still to be sent to it.
class Listener {
 public:
  // A page that has fallen this far behind has missed too much to catch up event
  // by event: it gets one "rescan" instead.
  static constexpr size_t kMaxQueued = 256;

  void push(std::string text) {
    {
      std::lock_guard lock(mu_);
      if (queue_.size() >= kMaxQueued) {
        queue_.clear();
        queue_.push_back("event: rescan\ndata: {\"rescan\":true}\n\n");
      } else {
        queue_.push_back(std::move(text));
      }
    }
    cv_.notify_all();
  }

  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  // The next text to send: an event, a keep-alive comment after `idle`, or
  // nothing once closed.
  std::optional<std::string> next(std::chrono::milliseconds idle) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, idle, [this] { return closed_ || !queue_.empty(); })) return std::string(": idle\n\n");
    if (closed_) return std::nullopt;
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    return text;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

// How often a quiet stream says it is alive, so a page that went away frees its thread.
constexpr auto kKeepAlive = std::chrono::seconds(15);

}  // namespace

std::string make_secret() {
  std::array<unsigned char, 32> bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no system randomness for the launch secret");
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

struct Server::Impl {
  Executor& executor;
  ServerOptions options;
  httplib::Server http;
  std::thread thread;
  std::string secret = make_secret();
  std::string address;
  int port = 0;
  std::function<std::string()> greeting;
  std::mutex listeners_mu;
  std::vector<std::shared_ptr<Listener>> listeners;
  bool closing = false;

  Impl(Executor& e, ServerOptions o) : executor(e), options(std::move(o)) {}

  std::string cookie_name() const { return "tavlo_" + std::to_string(port); }

  std::string authority() const { return address + ":" + std::to_string(port); }

  // DNS rebinding: only this server's own address is answered.
  bool host_ok(const httplib::Request& req) const { return req.get_header_value("Host") == authority(); }

  bool origin_ok(const httplib::Request& req) const {
    return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + authority();
  }

  // Binds `addr` on the chosen port (or any free one); false when that fails.
  bool bind_at(const std::string& addr) {
    int p = options.port > 0 ? (http.bind_to_port(addr, options.port) ? options.port : -1)
                             : http.bind_to_any_port(addr);
    if (p <= 0) return false;
    address = addr;
    port = p;
    return true;
  }

  bool has_cookie(const httplib::Request& req) const {
    return constant_time_equal(cookie_value(req, cookie_name()), secret);
  }

  void handle_ipc(const httplib::Request& req, httplib::Response& res) {
    Call call;
    call.command = req.matches[1];
    const Command* cmd = find_command(call.command);
    if (!cmd) return refuse(res, 404, "unknown command: " + call.command);
    std::string type = req.get_header_value("Content-Type");
    bool json_body = type.rfind("application/json", 0) == 0;
    if (cmd->raw_body && !json_body) {
      call.raw_body = true;
      call.body = req.body;
      for (const char* key : {"dir", "name"}) {
        if (req.has_header(key)) call.headers[key] = reencode_header(req.get_header_value(key));
      }
    } else if (!req.body.empty()) {
      call.args = json::parse(req.body, nullptr, false);
      if (call.args.is_discarded()) {
        return refuse(res, 400, "invalid args for command `" + call.command + "`: the body is not JSON");
      }
    }
    if (cmd->stream) return stream_ipc(std::move(call), res);
    Outcome out = Outcome::fail("not run");
    try {
      out = executor.submit(std::move(call)).get();
    } catch (const std::exception& e) {
      out = Outcome::fail(e.what());
    }
    int status = out.is_ok() ? 200 : 400;
    send_json(res, status, std::move(out).json_text());
  }

  // A streaming command's answer goes out while it is being made. Its status is
  // known once the first piece or the end arrives: bad arguments fail before any.
  void stream_ipc(Call call, httplib::Response& res) {
    auto answer = std::make_shared<AnswerStream>();
    call.emit = [answer](std::string&& piece) { answer->push(std::move(piece)); };
    executor.submit(std::move(call), [answer](Outcome out) { answer->finish(std::move(out)); });
    if (auto failure = answer->failure_before_output()) return send_json(res, 400, std::move(*failure));
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("application/json", [answer](size_t, httplib::DataSink& sink) {
      std::string piece;
      bool more = answer->next(piece);
      if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
      if (!more) sink.done();
      return true;
    });
  }

  // The page's push channel: events of outside changes, as Server-Sent Events.
  void handle_events(const httplib::Request&, httplib::Response& res) {
    auto listener = std::make_shared<Listener>();
    {
      std::lock_guard lock(listeners_mu);
      if (closing) return refuse(res, 503, "stopping");
      listeners.push_back(listener);
    }
    std::string hello = greeting ? greeting() : "{}";
    listener->push("retry: 1000\nevent: hello\ndata: " + hello + "\n\n");
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_chunked_content_provider(
        "text/event-stream",
        [listener](size_t, httplib::DataSink& sink) {
          auto text = listener->next(kKeepAlive);
          if (!text) {
            sink.done();
            return true;
          }
          return sink.write(text->data(), text->size());
        },
        [this, listener](bool) {
          std::lock_guard lock(listeners_mu);
          std::erase(listeners, listener);
        });
  }

  void publish(const std::string& event, const std::string& data) {
    std::string text = "event: " + event + "\ndata: " + data + "\n\n";
    std::lock_guard lock(listeners_mu);
    for (const auto& l : listeners) l->push(text);
  }

  void close_listeners() {
    std::lock_guard lock(listeners_mu);
    closing = true;
    for (const auto& l : listeners) l->close();
  }

  void handle_asset(const httplib::Request& req, httplib::Response& res) {
    // The request path is already percent-decoded by the HTTP layer.
    fs::path wanted(std::string(req.matches[1]));
    std::error_code ec;
    fs::path real = fs::canonical(wanted, ec);
    // Missing files answer like refused ones, so the page learns nothing about paths outside.
    if (ec || !wanted.is_absolute()) return refuse(res, 403, "forbidden");
    bool inside = false;
    for (const auto& root : options.asset_roots) {
      fs::path real_root = fs::canonical(root, ec);
      if (ec) continue;
      auto rel = real.lexically_relative(real_root);
      if (!rel.empty() && *rel.begin() != ".." && rel.native() != "..") inside = true;
    }
    if (!inside || !fs::is_regular_file(real, ec)) return refuse(res, 403, "forbidden");
    std::string bytes;
    if (auto err = store::read_file(real, bytes)) return refuse(res, 404, os_error_text(err));
    // The notes folder holds files from elsewhere (imports, a collaborator's push).
    // Served under the app's own origin they must never act as the app: the
    // sandbox gives any page or drawing an opaque origin without scripts, and
    // what is not a picture, a sound or a film is only ever downloaded.
    std::string type(mime_type(real.native()));
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", "sandbox");
    bool media = type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
    if (!media) res.set_header("Content-Disposition", download_disposition(real.filename().native()));
    res.set_content(std::move(bytes), type);
  }

  void handle_static(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path == "/" ? "/index.html" : req.path;
    const EmbeddedFile* file = find_embedded(path);
    if (!file) return refuse(res, 404, "not found");
    // Built script and style names carry a content hash; the page itself must be re-read.
    bool hashed = path.rfind("/assets/", 0) == 0;
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (path == "/index.html" && options.page_theme) {
      std::string page(file->data.data(), file->data.size());
      std::string theme = options.page_theme();
      static constexpr std::string_view kRoot = "<html lang=\"en\"";
      // Only the two known names are ever written into the page.
      if ((theme == "dark" || theme == "light") && page.find(kRoot) != std::string::npos) {
        page.insert(page.find(kRoot) + kRoot.size(), " data-theme=\"" + theme + "\"");
      }
      return res.set_content(std::move(page), std::string(mime_type(path)));
    }
    res.set_content(file->data.data(), file->data.size(), std::string(mime_type(path)));
  }

  void routes() {
    // The library's default also sets SO_REUSEPORT, which would let a second
    // process bind the same port and take a share of this server's connections.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Idle keep-alive connections hold up a stop; the page is on the same machine.
    http.set_keep_alive_timeout(1);
    // A client on this machine that goes quiet for seconds has stalled; it gives
    // its thread back, and slow ones get threads of their own meanwhile.
    http.set_read_timeout(kIoTimeoutSeconds);
    http.set_write_timeout(kIoTimeoutSeconds);
    http.new_task_queue = [] { return new GrowingTaskPool(kMaxServerThreads); };
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      // Compressing answers for a page on the same machine costs far more than it
      // saves (seconds for a large library), so the request's wish is dropped. The
      // request object belongs to the server's own loop and is not const there.
      const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
      if (!host_ok(req)) {
        refuse(res, 403, "forbidden host");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.path == "/" && req.method == "GET" && req.has_param("launch")) {
        if (!constant_time_equal(req.get_param_value("launch"), secret)) {
          refuse(res, 403, "wrong launch secret");
          return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Set-Cookie", cookie_name() + "=" + secret + "; Path=/; HttpOnly; SameSite=Strict");
        res.set_redirect("/", 303);
        return httplib::Server::HandlerResponse::Handled;
      }
      // The event stream is read across origins by a plain GET: it checks the Origin too.
      bool check_origin = req.method != "GET" || req.path == "/events";
      if (!has_cookie(req) || (check_origin && !origin_ok(req))) {
        refuse(res, 403, "forbidden");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Post(R"(/ipc/([A-Za-z0-9_]+))", [this](const auto& req, auto& res) { handle_ipc(req, res); });
    http.Get("/events", [this](const auto& req, auto& res) { handle_events(req, res); });
    http.Get(R"(/asset/(.+))", [this](const auto& req, auto& res) { handle_asset(req, res); });
    http.Get(R"(/.*)", [this](const auto& req, auto& res) { handle_static(req, res); });
  }
};

Server::Server(Executor& executor, ServerOptions options)
    : impl_(std::make_unique<Impl>(executor, std::move(options))) {}

Server::~Server() { stop(); }

std::string Server::start() {
  impl_->routes();
  bool bound = false;
  for (int i = 0; i < kAddressTries && !bound; ++i) bound = impl_->bind_at(random_loopback());
  if (!bound) bound = impl_->bind_at("127.0.0.1");
  if (!bound) {
    std::string where = impl_->options.port > 0 ? " on port " + std::to_string(impl_->options.port) : "";
    return "cannot listen on a loopback address" + where;
  }
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // A stop that comes before the loop runs would be lost and the join would wait forever.
  for (int i = 0; i < 2000 && !impl_->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

void Server::stop() {
  if (!impl_) return;
  // Open streams would otherwise hold the server's threads, and its stop, for ever.
  impl_->close_listeners();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Server::set_greeting(std::function<std::string()> greeting) { impl_->greeting = std::move(greeting); }

void Server::publish(const std::string& event, const std::string& data) { impl_->publish(event, data); }

int Server::port() const { return impl_->port; }
const std::string& Server::address() const { return impl_->address; }
std::string Server::cookie_name() const { return impl_->cookie_name(); }
const std::string& Server::secret() const { return impl_->secret; }
std::string Server::launch_url() const {
  return "http://" + impl_->authority() + "/?launch=" + impl_->secret;
}

}  // namespace tavlo
