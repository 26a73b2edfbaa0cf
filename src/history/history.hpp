// Version history: earlier texts of each note, kept outside the notes root in one
// folder per note `rel`. Every function answers an Outcome; none throws. Call them
// from the serial lane only: a snapshot's read, compare, write and prune must not
// interleave with another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/outcome.hpp"

namespace tavlo::history {

namespace fs = std::filesystem;

// An unforced snapshot stores a version only when the newest is at least this old.
inline constexpr std::uint64_t kMinAgeMs = 120000;
inline constexpr std::size_t kVersionsKept = 50;

// `history_dir` joined with `rel` as sent, each '/' and '\' turned into "__", so
// "a/b.md" and "a__b.md" share a folder. nullopt when `rel` fails rel_is_safe.
std::optional<fs::path> history_folder(const fs::path& history_dir, std::string_view rel);

// Stores `content` as the version `now_ms` unless the newest version is younger than
// kMinAgeMs (ignored when `force`) or holds the same text; prunes to kVersionsKept.
// Answers true when a version was stored.
Outcome snapshot(const fs::path& history_dir, std::string_view rel, std::string_view content, bool force,
                 std::uint64_t now_ms);

// Version ids of `rel`, newest first; empty when there are none. Creates nothing.
Outcome list_history(const fs::path& history_dir, std::string_view rel);

// The text of version `id`; the I/O text when missing, kInvalidUtf8 when not UTF-8.
Outcome read_history(const fs::path& history_dir, std::string_view rel, std::uint64_t id);

}  // namespace tavlo::history
