// Internal to backups: the recursive folder copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlo::backups {

namespace fs = std::filesystem;

struct CopyResult {
  std::uint64_t files = 0;  // regular files copied; folders are not counted
  std::string error;        // empty on success, else the text to answer
  // Entries left out because they hold no notes: "<path inside `from`>: <why>".
  std::vector<std::string> skipped;
  bool ok() const { return error.empty(); }
};

// Copies everything inside `from` into the existing folder `to`, hidden entries
// included, replacing files of the same name and leaving other files in `to` alone.
// Links are followed; a link back into a folder being copied (or into `to` itself)
// is skipped so the copy always ends. Entries that are neither folders nor regular
// files (fifos, sockets, devices) and links that lead nowhere are skipped and named
// in `skipped`. Files keep their contents, permission bits and times. Stops at the
// first failure (a regular file that cannot be read included); whatever was copied
// before stays in `to`.
CopyResult copy_tree(const fs::path& from, const fs::path& to);

}  // namespace tavlo::backups
