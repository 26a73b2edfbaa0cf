// The page's stored keys (the settings record, theme, view mode, collapsed
// notebooks), kept by the host in one JSON file so they do not depend on the
// address the page is served from and both modes share them.
//
// The page stores texts under keys. In the file a text that holds a JSON object
// or array is kept as that value, so the file stays readable; it is answered as
// text again. Every function answers an Outcome; none throws. Callers serialise
// them (the serial executor), so a read-change-write is never interleaved.
#pragma once

#include <filesystem>
#include <string_view>

#include "bridge/outcome.hpp"

namespace tavlo::settings {

namespace fs = std::filesystem;

// `config_home`/io.tavlo.Tavlo/settings.json
fs::path settings_file(const fs::path& config_home);

// null while nothing is stored yet (no file); else an object of key -> text.
// A damaged file answers an empty object: the page falls back to its defaults.
Outcome read_settings(const fs::path& file);

// The stored theme, "dark" or "light"; "" when none is stored (the page then
// follows the system) or the file cannot be read.
std::string stored_theme(const fs::path& file);

// Stores `value` under `key`, keeping every other key of the file. The file is
// replaced atomically. A damaged file is first kept aside as settings.json.damaged.
Outcome write_setting(const fs::path& file, std::string_view key, std::string_view value);

// The one-time takeover of values kept elsewhere before: stores the object of
// key -> text only while no file exists. Answers true when it wrote.
Outcome take_over(const fs::path& file, const json& values);

}  // namespace tavlo::settings
