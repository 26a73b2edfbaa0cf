// Reading the one raw-body request: the image bytes with `dir` and `name` headers.
#pragma once

#include <string>
#include <string_view>

#include "bridge/bridge.hpp"

namespace tavlo {

// Percent-decoding of a header value: "%" and two hex digits become that byte,
// anything else (a lone "%" too) is copied; the bytes are read as UTF-8 with U+FFFD.
std::string decode_header_value(std::string_view value);

// On success the object {"dir": ..., "name": ...}, both decoded; otherwise the
// texts "expected raw image data", "missing dir"/"missing name" or
// "failed to convert header to a str".
Outcome read_image_request(const Call& call);

}  // namespace tavlo
