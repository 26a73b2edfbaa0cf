/*
 * Reads the `dir` and `name` headers of a raw-body call into a JSON object, refusing a missing
 * header or one with bytes outside visible ASCII and tab before decoding it.
 */
#include "bridge/raw_request.hpp"

#include "bridge/errors.hpp"

namespace tavlo {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool visible_ascii(std::string_view v) {
  for (char ch : v) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

}  // namespace

std::string decode_header_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Both digits must lie inside the value: a trailing "%4" is copied as it stands.
    if (value[i] == '%' && i + 2 < value.size()) {
      int hi = hex_value(value[i + 1]);
      int lo = hex_value(value[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += value[i];
  }
  // UTF-8 is checked only once all bytes are gathered, since one character can span several
  // escapes: "%C3%A9" gives C3 A9, a single "é".
  return to_utf8_lossy(bytes);
}

Outcome read_image_request(const Call& call) {
  if (!call.raw_body) return Outcome::fail("expected raw image data");
  json out = json::object();
  for (const char* key : {"dir", "name"}) {
    auto it = call.headers.find(key);
    if (it == call.headers.end()) return Outcome::fail(std::string("missing ") + key);
    if (!visible_ascii(it->second)) return Outcome::fail("failed to convert header to a str");
    out[key] = decode_header_value(it->second);
  }
  return Outcome::ok(std::move(out));
}

}  // namespace tavlo
