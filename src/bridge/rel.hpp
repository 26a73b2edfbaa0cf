// Checking and joining the relative paths the page sends.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/outcome.hpp"

namespace tavlo {

namespace fs = std::filesystem;

// True when `rel` holds only plain names and "." components. Both '/' and '\'
// separate components, so folders stay portable to peers that sync from Windows;
// a root, a drive letter ("C:"), a "\\server\share" prefix, ".." or a control
// character is refused.
bool rel_is_safe(std::string_view rel);

// True when `name` holds a control character (U+0000 to U+001F, U+007F). A NUL
// would cut the name short at the system call, so the file used would not be the
// one named; the others have no place in a note's or a notebook's name.
bool has_control_char(std::string_view name);

// Joins a safe `rel` to `base`; the empty rel (or only ".") is `base` itself.
// nullopt when the rel is refused: answer it with fail_invalid_path(rel).
std::optional<fs::path> resolve_rel(const fs::path& base, std::string_view rel);

// The notes-root-relative form of `path`, '/'-separated; `path` itself when it is
// not under `root` (compared by whole components).
std::string to_rel(const fs::path& root, const fs::path& path);

}  // namespace tavlo
