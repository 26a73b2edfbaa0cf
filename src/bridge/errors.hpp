// Error texts shared by every command, and UTF-8 helpers for text that leaves the host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "bridge/outcome.hpp"

namespace tavlo {

// "<system message> (os error N)": the one place errno becomes text.
std::string os_error_text(const std::error_code& ec);
inline Outcome fail_io(const std::error_code& ec) { return Outcome::fail(os_error_text(ec)); }
inline Outcome fail_errno(int err) { return fail_io(std::error_code(err, std::generic_category())); }

// The text for bytes that must be UTF-8 but are not.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// "invalid path: " followed by the argument as given.
inline Outcome fail_invalid_path(std::string_view arg) {
  return Outcome::fail("invalid path: " + std::string(arg));
}

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);
// `s` without white space (space, tab, line ends, vertical tab, form feed) at either end.
std::string_view trim_space(std::string_view s);
// A path as text, invalid sequences replaced.
std::string path_text(const std::filesystem::path& p);

}  // namespace tavlo
