// The one-time takeover of what older builds kept in the window's local storage.
// That storage belongs to the address they served from (127.0.0.1 and the first
// free of eight ports from 47831); the host now keeps those keys itself. While it
// has nothing yet, each of those origins is opened on a small page of our own
// that reads the keys and hands them over; then the application loads.
#include <string>

#include "settings/settings.hpp"
#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {
namespace fs = std::filesystem;
namespace {

constexpr int kOldFirstPort = 47831, kOldPorts = 8;
constexpr guint kStepBoundMs = 1500;

constexpr const char* kReadPage = R"(<!doctype html><meta charset="utf-8"><script>
var values = {};
try {
  ['settings', 'theme', 'mode', 'collapsed-notebooks'].forEach(function (key) {
    var value = localStorage.getItem(key);
    if (value) values[key] = value;
  });
} catch (error) {}
window.webkit.messageHandlers.tavlo.postMessage({ op: 'oldStorage', values: values });
</script>)";

void finish(Shell& shell, const json& values) {
  // Written even when nothing was found, so the takeover runs once.
  settings::take_over(shell.settings_file, values.is_object() ? values : json::object());
  shell.old_origin.clear();
  ++shell.old_step;
  if (auto then = std::move(shell.old_done)) then();
}

void open_step(Shell& shell) {
  if (shell.old_port >= kOldFirstPort + kOldPorts) return finish(shell, json::object());
  shell.old_origin = "http://127.0.0.1:" + std::to_string(shell.old_port);
  guint step = ++shell.old_step;
  webkit_web_view_load_alternate_html(shell.view, kReadPage, (shell.old_origin + "/").c_str(), nullptr);
  // A page that never answers (storage locked, scripts off) does not hold the window up.
  struct Timer {
    Shell* shell;
    guint step;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStepBoundMs,
      [](gpointer p) {
        auto* t = static_cast<Timer*>(p);
        if (t->shell->old_step == t->step) {
          ++t->shell->old_port;
          open_step(*t->shell);
        }
        return G_SOURCE_REMOVE;
      },
      new Timer{&shell, step}, [](gpointer p) { delete static_cast<Timer*>(p); });
}

}  // namespace

void take_over_old_storage(Shell& shell, std::function<void()> then) {
  std::error_code ec;
  if (fs::symlink_status(shell.settings_file, ec).type() != fs::file_type::not_found) return then();
  shell.old_done = std::move(then);
  shell.old_port = kOldFirstPort;
  open_step(shell);
}

void on_old_storage(Shell& shell, const json& message, Reply reply) {
  if (shell.old_origin.empty()) return reply.error("nothing is being taken over");
  reply.value(nullptr);
  auto values = message.find("values");
  if (values != message.end() && values->is_object() && !values->empty()) return finish(shell, *values);
  // Nothing under this port: the next one, once this call has returned.
  ++shell.old_step;
  ++shell.old_port;
  g_idle_add(
      [](gpointer p) {
        open_step(*static_cast<Shell*>(p));
        return G_SOURCE_REMOVE;
      },
      &shell);
}

}  // namespace tavlo::gtk
