// The front end's built files, compiled into the executable.
#pragma once

#include <span>
#include <string_view>

namespace tavlo {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/app-1234.js", ...
  std::string_view data;
};

std::span<const EmbeddedFile> embedded_files();
const EmbeddedFile* find_embedded(std::string_view path);

}  // namespace tavlo
