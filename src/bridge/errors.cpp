#include "bridge/errors.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>

#include <utf8.h>

namespace tavlo {

std::string os_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// Every note's whole text is checked on each listing that reads it, so plain
// ASCII, most of any note, is passed over eight bytes at a time. The rest follows
// the well-formed sequences of the standard: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    auto tail = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return p[i] >= lo && p[i] <= hi;
    };
    std::ptrdiff_t left = end - p;
    if (c >= 0xC2 && c <= 0xDF) {
      if (left < 2 || !tail(1)) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // E0 needs A0.. (no overlong), ED stops at 9F (no surrogates).
      unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      if (left < 3 || !tail(1, lo, hi) || !tail(2)) return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // F0 needs 90.. (no overlong), F4 stops at 8F (U+10FFFF).
      unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || !tail(1, lo, hi) || !tail(2) || !tail(3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(out), 0xFFFD);
  return out;
}

std::string_view trim_space(std::string_view s) {
  const char* ws = " \t\n\r\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string path_text(const std::filesystem::path& p) { return to_utf8_lossy(p.native()); }

}  // namespace tavlo
