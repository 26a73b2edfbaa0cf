// Backups: dated full copies of the notes root in the backups folder, with retention.
// Every function answers an Outcome; none throws. Call them from the serial lane only:
// a backup assumes no other command changes the backups folder meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "bridge/outcome.hpp"

namespace tavlo::backups {

namespace fs = std::filesystem;

// Copies `notes_root` into `backups_dir`/TAVLO-<stamp> and keeps the newest `keep`
// backups (0 counts as 1). Answers {"name", "files"}. A bad stamp fails with
// "invalid backup name" before anything is written. The copy is built in a hidden
// folder and only takes its name once complete, so a failed backup leaves nothing
// behind and prunes nothing.
Outcome backup_now(const fs::path& notes_root, const fs::path& backups_dir, std::string_view stamp,
                   std::uint64_t keep);

// The backup folder names (TAVLO- and the older Brindlet-), ascending byte-wise;
// an empty array when the folder is missing or unreadable.
Outcome list_backups(const fs::path& backups_dir);

// Removes what interrupted backups and prunes left behind in `backups_dir`: its
// own hidden work folders last changed before `older_than`. Nothing else is touched.
void remove_leftovers(const fs::path& backups_dir, fs::file_time_type older_than);

// Creates the backups folder if needed and hands it to `open_folder`.
Outcome open_backups(const fs::path& backups_dir,
                     const std::function<std::error_code(const fs::path&)>& open_folder);

}  // namespace tavlo::backups
