#include "settings/settings.hpp"

#include <cerrno>

#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::settings {
namespace {

// Keeps the keys in the order they were first written, as a person reading the file expects.
using ordered = nlohmann::ordered_json;

enum class Found { Missing, Damaged, Read };

Found load(const fs::path& file, ordered& out, std::error_code& ec) {
  std::string text;
  ec = store::read_file(file, text);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) {
      ec.clear();
      return Found::Missing;
    }
    return Found::Damaged;
  }
  out = ordered::parse(text, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    out = ordered::object();
    return Found::Damaged;
  }
  return Found::Read;
}

// Texts holding an object or an array are stored as JSON; anything else as the text itself.
ordered stored_value(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '[')) {
    ordered parsed = ordered::parse(text, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return std::string(text);
}

Outcome save(const fs::path& file, const ordered& values) {
  if (auto ec = store::make_dirs(file.parent_path())) return fail_io(ec);
  std::string text = values.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (auto ec = store::write_file_atomic(file, text)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace

fs::path settings_file(const fs::path& config_home) { return config_home / "io.tavlo.Tavlo" / "settings.json"; }

Outcome read_settings(const fs::path& file) {
  ordered values;
  std::error_code ec;
  Found found = load(file, values, ec);
  if (found == Found::Missing) return Outcome::ok(nullptr);
  if (ec) return fail_io(ec);
  json answer = json::object();
  for (const auto& [key, value] : values.items()) {
    if (value.is_string()) {
      answer[key] = value.get<std::string>();
    } else if (value.is_object() || value.is_array()) {
      answer[key] = value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    // Other values are none the page wrote (a hand edit): kept in the file, not answered.
  }
  return Outcome::ok(std::move(answer));
}

std::string stored_theme(const fs::path& file) {
  ordered values;
  std::error_code ec;
  if (load(file, values, ec) != Found::Read || ec) return "";
  auto it = values.find("theme");
  if (it == values.end() || !it->is_string()) return "";
  std::string theme = it->get<std::string>();
  // Only the two the page knows: the text goes into the page as it is served.
  return theme == "dark" || theme == "light" ? theme : "";
}

Outcome write_setting(const fs::path& file, std::string_view key, std::string_view value) {
  ordered values;
  std::error_code ec;
  if (load(file, values, ec) == Found::Damaged) {
    if (ec) return fail_io(ec);  // unreadable, not damaged: writing would lose what it holds
    // Whatever the file held is kept for its owner to look at; the page starts afresh.
    fs::path aside = file;
    aside += ".damaged";
    fs::rename(file, aside, ec);
    if (ec) return fail_io(ec);
  }
  values[std::string(key)] = stored_value(value);
  return save(file, values);
}

Outcome take_over(const fs::path& file, const json& values) {
  std::error_code ec;
  auto type = fs::symlink_status(file, ec).type();
  if (type != fs::file_type::not_found) return Outcome::ok(false);  // stored, or unknown: never overwrite
  ordered kept = ordered::object();
  for (const auto& [key, value] : values.items()) {
    if (value.is_string()) kept[key] = stored_value(value.get_ref<const std::string&>());
  }
  Outcome saved = save(file, kept);
  if (!saved.is_ok()) return saved;
  return Outcome::ok(true);
}

}  // namespace tavlo::settings
