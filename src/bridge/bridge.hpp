// The command bridge: the table of every command the page can call, argument
// decoding, and dispatch. Dispatch is a plain call; the transport and the tests
// both use it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/host.hpp"
#include "bridge/outcome.hpp"

namespace tavlo {

enum class ArgType { Text, Number, Boolean };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;  // may be absent; when present it must have its type
};

// Serial: the one serial executor, in arrival order. Writes: the same queue, for
// a command that changes the notes root: what it changes there is the host's own
// doing and is not reported back as an outside change. Worker: its own thread,
// so a slow call never delays the file operations behind it.
enum class Lane { Serial, Writes, Worker };

// One call as it arrives: a JSON object of arguments, or (raw_body) the bytes of
// a raw request with its headers, keyed in lower case.
struct Call {
  std::string command;
  json args = json::object();
  bool raw_body = false;
  std::string body;
  std::map<std::string, std::string> headers;
  // Set by a transport that can send an answer while it is being made: a
  // streaming command then hands its JSON text on in pieces (their
  // concatenation is the answer) and returns an empty success.
  std::function<void(std::string&&)> emit;
  // Set by the executor for a worker-lane call: runs one step on the serial
  // queue and waits for it, so the step never overlaps another command. Empty
  // when the call is dispatched directly: steps then run at once.
  std::function<void(const std::function<void()>&)> exclusive;
};

// Arguments after decoding: every key of the command's row is present with its type.
class Args {
 public:
  explicit Args(const Call& call) : call_(call) {}
  const std::string& text(std::string_view key) const;
  bool has(std::string_view key) const;
  std::uint64_t number(std::string_view key) const;
  bool boolean(std::string_view key) const;
  const Call& call() const { return call_; }

 private:
  const Call& call_;
};

using Handler = Outcome (*)(const Host&, const Args&);
// A command whose answer can be sent in pieces; it never fails once its
// arguments have been decoded.
using Streamer = void (*)(const Host&, const Args&, const std::function<void(std::string&&)>&);

struct Command {
  std::string_view name;
  std::vector<ArgSpec> args;
  Handler handler;
  Lane lane = Lane::Serial;
  bool raw_body = false;  // takes raw bytes and headers instead of JSON arguments
  Streamer stream = nullptr;
};

// Every command, in one table.
std::span<const Command> command_table();
const Command* find_command(std::string_view name);

// Decodes the arguments against the command's row, then runs its handler.
// Never throws: an unknown command, a bad argument or a handler that throws all
// answer a failure text.
Outcome dispatch(const Host& host, const Call& call);

}  // namespace tavlo
