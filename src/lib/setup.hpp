// The setup step: where the notes root is, moving the older folder, seeding a
// first run, and the shared folders every command reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/host.hpp"

namespace tavlo {

inline constexpr std::string_view kAppId = "io.tavlo.Tavlo";
inline constexpr std::string_view kProductName = "TAVLO";
inline constexpr std::string_view kVersion = "0.1.0";

// The folders the setup step starts from. main() reads them from the desktop;
// tests pass temporary ones.
struct SetupInputs {
  std::optional<fs::path> documents;   // nullopt: unknown, the temporary folder stands in
  std::optional<fs::path> local_data;  // nullopt: unknown, the temporary folder stands in
  fs::path temp;
  std::optional<fs::path> config;  // nullopt: unknown, the temporary folder stands in
};

struct SetupResult {
  SharedState state;
  // The trees the asset protocol may serve from: base/TAVLO and base/Brindlet.
  std::vector<fs::path> asset_roots;
};

SetupInputs desktop_setup_inputs();

// Runs once before any command. Only a notes root that cannot be created fails;
// the answer then is the error text. Also clears the temporary files and folders
// that interrupted writes and backups left more than a few minutes ago.
std::variant<SetupResult, std::string> run_setup(const SetupInputs& in);

struct SampleNote {
  std::string_view rel;
  std::string_view text;
};
// The five notes a first run writes, in the order they are written.
const std::vector<SampleNote>& sample_notes();

}  // namespace tavlo
