#include "lib/setup.hpp"

#include <chrono>

#include "backups/backups.hpp"
#include "bridge/errors.hpp"
#include "lib/desktop.hpp"
#include "settings/settings.hpp"
#include "store/store.hpp"

namespace tavlo {
namespace {

// Work older than this was stopped (a crash, a kill), not still running.
constexpr auto kLeftoverAge = std::chrono::minutes(10);

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

}  // namespace

SetupInputs desktop_setup_inputs() { return {documents_dir(), local_data_dir(), temp_dir(), config_dir()}; }

std::variant<SetupResult, std::string> run_setup(const SetupInputs& in) {
  fs::path base = in.documents.value_or(in.temp);
  fs::path fresh = base / "TAVLO";
  fs::path old = base / "Brindlet";

  fs::path root = fresh;
  std::error_code ec;
  if (!path_exists(fresh) && fs::is_directory(old, ec)) {
    // One rename or nothing: the old library is never copied or merged.
    fs::rename(old, fresh, ec);
    if (ec) root = old;
  }

  if (!path_exists(root)) {
    if (auto err = store::make_dirs(root)) return os_error_text(err);
    for (const auto& note : sample_notes()) {
      fs::path file = root / std::string(note.rel);
      store::make_dirs(file.parent_path());
      store::write_file_atomic(file, note.text);
    }
    fs::create_directory(root / "dev-log", ec);
  }

  fs::path data = in.local_data ? *in.local_data / std::string(kAppId) : in.temp / "TAVLO";
  SetupResult out;
  fs::path config = in.config ? *in.config : in.temp / "TAVLO";
  out.state = {root, data / "backups", data / "history", settings::settings_file(config), data / "search-index.json", data / "heads-cache",
               data / "first-screen"};
  out.asset_roots = {fresh, old};

  // What interrupted writes and backups left behind would otherwise stay for ever.
  auto stale = fs::file_time_type::clock::now() - kLeftoverAge;
  store::remove_stale_temp_files(root, stale, /*enter_hidden=*/false);
  store::remove_stale_temp_files(out.state.history_dir, stale, /*enter_hidden=*/true);
  // The caches beside them (search index, heads), whose writes a stop may cut short.
  store::remove_stale_temp_files_here(data, stale);
  backups::remove_leftovers(out.state.backups_dir, stale);
  return out;
}

}  // namespace tavlo
