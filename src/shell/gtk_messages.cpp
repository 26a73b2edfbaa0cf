// The page's calls to the shell: one op per postMessage, each answered exactly once.
#include <memory>
#include <utility>

#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

Reply::Reply(Reply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::exchange(other.context_, nullptr)) {}

Reply::~Reply() {
  if (reply_) error("the window closed before answering");
}

void Reply::value(const json& answer) {
  if (!reply_) return;
  // Paths from the file system need not be UTF-8; an unreadable byte must not
  // cost the page its answer.
  std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_from_json(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
  g_object_unref(std::exchange(context_, nullptr));
}

void Reply::error(const std::string& text) {
  if (!reply_) return;
  webkit_script_message_reply_return_error_message(reply_, text.c_str());
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
  g_object_unref(std::exchange(context_, nullptr));
}

namespace {

constexpr const char* kNoEffects = "window effects are not available";

void start_dragging(Shell& shell, Reply reply) {
  // Only while the press that asked for it is still held: a move drag started
  // after the release would follow the pointer until the next click.
  if (shell.pressed) {
    gtk_window_begin_move_drag(shell.window, static_cast<gint>(shell.press_button),
                               static_cast<gint>(shell.press_x_root), static_cast<gint>(shell.press_y_root),
                               shell.press_time);
    shell.pressed = false;  // the window manager has the pointer now; no release will reach the view
  }
  reply.value(nullptr);
}

void open_url(const json& message, Reply reply) {
  auto url = message.find("url");
  if (url == message.end() || !url->is_string()) return reply.error("openUrl needs a url");
  std::string text = url->get<std::string>();
  if (std::string why = check_external_url(text); !why.empty()) return reply.error(why);
  auto pending = std::make_shared<Reply>(std::move(reply));
  open_external(text, [pending](std::string failure) {
    if (failure.empty()) {
      pending->value(nullptr);
    } else {
      pending->error(failure);
    }
  });
}

}  // namespace

void handle_message(Shell& shell, const json& message, Reply reply) {
  auto op_field = message.is_object() ? message.find("op") : message.end();
  if (!message.is_object() || op_field == message.end() || !op_field->is_string()) {
    return reply.error("a call to the window needs an op");
  }
  const std::string op = op_field->get<std::string>();
  if (op == "isMaximized") return reply.value(gtk_window_is_maximized(shell.window) != FALSE);
  if (op == "minimize") {
    gtk_window_iconify(shell.window);
    return reply.value(nullptr);
  }
  if (op == "toggleMaximize") {
    if (gtk_window_is_maximized(shell.window)) {
      gtk_window_unmaximize(shell.window);
    } else {
      gtk_window_maximize(shell.window);
    }
    return reply.value(nullptr);
  }
  if (op == "close") {
    reply.value(nullptr);
    return request_close(shell);
  }
  if (op == "startDragging") return start_dragging(shell, std::move(reply));
  if (op == "setEffects" || op == "clearEffects") return reply.error(kNoEffects);
  if (op == "openDialog") return open_file_dialog(shell.window, message, std::move(reply));
  if (op == "saveDialog") return save_file_dialog(shell.window, message, std::move(reply));
  if (op == "message") return message_box(shell.window, message, std::move(reply));
  if (op == "openUrl") return open_url(message, std::move(reply));
  if (op == "oldStorage") return on_old_storage(shell, message, std::move(reply));
  reply.error("unknown window op: " + op);
}

}  // namespace tavlo::gtk
