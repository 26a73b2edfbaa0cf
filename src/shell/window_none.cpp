// Built when the window toolkit is absent: the host serves in browser mode only.
#include "shell/window.hpp"

namespace tavlo {

bool window_available() { return false; }
int run_window(const std::string&, const std::filesystem::path&) { return 1; }
void raise_window() {}

}  // namespace tavlo
