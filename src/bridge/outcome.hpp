// The answer of a command: one JSON value or one error text, never both.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tavlo {

using json = nlohmann::json;

class Outcome {
 public:
  static Outcome ok(json value = nullptr) {
    Outcome o;
    o.value_ = std::move(value);
    return o;
  }
  // A result already serialised as JSON text (used where building a DOM would
  // cost more than the work itself, e.g. the whole-library listing).
  static Outcome ok_serialized(std::string json_text) {
    Outcome o;
    o.serialized_ = std::move(json_text);
    o.has_serialized_ = true;
    return o;
  }
  static Outcome fail(std::string text) {
    Outcome o;
    o.ok_ = false;
    o.error_ = std::move(text);
    return o;
  }

  bool is_ok() const { return ok_; }
  const std::string& error() const { return error_; }

  // The result as a JSON value (parses a serialised result on demand).
  json value() const {
    if (has_serialized_) return json::parse(serialized_);
    return value_;
  }

  // The result as JSON text, ready to send.
  std::string json_text() && {
    if (ok_ && has_serialized_) return std::move(serialized_);
    return static_cast<const Outcome&>(*this).json_text();
  }
  std::string json_text() const& {
    if (!ok_) return json(error_).dump();
    if (has_serialized_) return serialized_;
    return value_.dump(-1, ' ', false, json::error_handler_t::replace);
  }

 private:
  Outcome() = default;
  bool ok_ = true;
  bool has_serialized_ = false;
  json value_;
  std::string serialized_;
  std::string error_;
};

}  // namespace tavlo
