/*
 * Turns a call into an Outcome: the command is looked up by name, its JSON arguments are checked
 * against the specs it declares, and then its handler runs, or its stream function when the call
 * also carries an emit. The Args readers rely on that check having passed and leave anything else
 * to the JSON library's exceptions, which dispatch turns into failures.
 */
#include <exception>

#include "bridge/bridge.hpp"

namespace tavlo {
namespace {

const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::Text: return "a string";
    case ArgType::Number: return "a non-negative integer";
    case ArgType::Boolean: return "a boolean";
  }
  return "?";
}

bool has_type(const json& v, ArgType t) {
  switch (t) {
    case ArgType::Text: return v.is_string();
    // Only unsigned integers: -1 and 3.5 are refused. JSON reads 3.0 as a float, refused too.
    case ArgType::Number: return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    case ArgType::Boolean: return v.is_boolean();
  }
  return false;
}

std::optional<std::string> decode_error(const Command& cmd, const Call& call) {
  std::string where = "invalid args for command `" + std::string(cmd.name) + "`: ";
  if (cmd.raw_body) return std::nullopt;  // the handler reads body and headers itself
  if (!call.args.is_object() && !call.args.is_null()) return where + "arguments must be an object";
  // The first mismatch in spec order is the one reported; keys without a spec are ignored. Null
  // arguments count as having no keys, so they pass when every spec is optional.
  for (const auto& spec : cmd.args) {
    std::string key(spec.key);
    if (!call.args.is_object() || !call.args.contains(key)) {
      if (spec.optional) continue;
      return where + "missing required key `" + key + "`";
    }
    // An optional key that is present must still match: an explicit null is refused, not treated
    // as absent.
    if (!has_type(call.args.at(key), spec.type)) {
      return where + "`" + key + "` must be " + type_name(spec.type);
    }
  }
  return std::nullopt;
}

}  // namespace

// The reference points into the call's own arguments, so it must not outlive them. A missing key
// throws, so ask has() first for an optional one.
const std::string& Args::text(std::string_view key) const {
  return call_.args.at(std::string(key)).get_ref<const std::string&>();
}

bool Args::has(std::string_view key) const {
  return call_.args.is_object() && call_.args.contains(std::string(key));
}

std::uint64_t Args::number(std::string_view key) const {
  return call_.args.at(std::string(key)).get<std::uint64_t>();
}

bool Args::boolean(std::string_view key) const { return call_.args.at(std::string(key)).get<bool>(); }

const Command* find_command(std::string_view name) {
  for (const auto& cmd : command_table()) {
    if (cmd.name == name) return &cmd;
  }
  return nullptr;
}

Outcome dispatch(const Host& host, const Call& call) {
  const Command* cmd = find_command(call.command);
  if (!cmd) return Outcome::fail("unknown command: " + call.command);
  if (auto err = decode_error(*cmd, call)) return Outcome::fail(*err);
  try {
    if (cmd->stream && call.emit) {
      cmd->stream(host, Args(call), call.emit);
      return Outcome::ok_serialized(std::string());
    }
    return cmd->handler(host, Args(call));
  } catch (const std::exception& e) {
    return Outcome::fail(std::string("command `") + std::string(cmd->name) + "` failed: " + e.what());
  } catch (...) {
    return Outcome::fail(std::string("command `") + std::string(cmd->name) + "` failed");
  }
}

}  // namespace tavlo
