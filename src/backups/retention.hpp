// Internal to backups: which folders are backups, retention, and the hidden
// folders that hold unfinished work (a copy being made, a backup on its way out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavlo::backups {

namespace fs = std::filesystem;

inline constexpr std::string_view kPrefix = "TAVLO-";
inline constexpr std::string_view kOldPrefix = "Brindlet-";  // backups made under the older name

// The backup folder names in `dir` (links are not followed), sorted byte-wise;
// empty when the folder is missing or unreadable.
std::vector<std::string> backup_names(const fs::path& dir);

// What a hidden work folder is for; its name is "." + the backup's name + the
// kind's tag + twelve hex digits, and its leading dot keeps it out of the list.
enum class Work { Copy, Retired };

// Creates a fresh hidden work folder for the backup `name` in `dir`.
std::error_code make_work_dir(const fs::path& dir, std::string_view name, Work kind, fs::path& out);

// A fresh hidden name (not created) for the backup `name` in `dir`.
fs::path work_path(const fs::path& dir, std::string_view name, Work kind);

// True for names that make_work_dir and work_path give, and for nothing a user
// would put there.
bool is_work_name(std::string_view name);

// Deletes `path` with everything inside it; failures are ignored.
void remove_quietly(const fs::path& path);

// Retention: keeps the newest `keep` backups (0 counts as 1). Each older one is
// first renamed to a hidden name and only then handed to `remove`, so a stop
// part-way through a deletion never leaves a half-deleted backup in the list.
// Never fails; a backup that cannot be renamed is kept.
void prune(const fs::path& dir, std::uint64_t keep,
           const std::function<void(const fs::path&)>& remove = remove_quietly);

}  // namespace tavlo::backups
