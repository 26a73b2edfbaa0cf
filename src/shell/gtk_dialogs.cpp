// Native file choosers and message boxes for the page, shown without blocking
// and answered from their response signal.
#include <optional>
#include <string_view>
#include <utility>

#include "shell/gtk_shell.hpp"

namespace tavlo::gtk {
namespace {

// A text argument: the default when absent, nullopt when present but not text.
std::optional<std::string> text_arg(const json& args, const char* key, std::string fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A glob matching the extension in any letter case ("md" -> "*.[mM][dD]"),
// since files from other systems often carry upper-case extensions.
std::string extension_pattern(std::string_view ext) {
  while (!ext.empty() && (ext.front() == '.' || ext.front() == '*')) ext.remove_prefix(1);
  if (ext.empty()) return "*";
  std::string pattern = "*.";
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '?' || c == '*' || c == '\\') {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Adds the page's filters ([{name, extensions: [..]}]) to the chooser. Error text when malformed.
std::string add_filters(GtkFileChooser* chooser, const json& args) {
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return {};
  const std::string bad = "invalid dialog filters: expected [{name, extensions: [..]}]";
  if (!it->is_array()) return bad;
  for (const json& f : *it) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array()) {
      return bad;
    }
    for (const json& e : f["extensions"]) {
      if (!e.is_string()) return bad;
    }
  }
  for (const json& f : *it) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    for (const json& e : f["extensions"]) gtk_file_filter_add_pattern(filter, extension_pattern(e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  return {};
}

struct PendingChooser {
  Reply reply;
  bool list;  // open dialogs answer a list of paths, save dialogs one path
};

// The answer lives as long as its dialog: one torn down unanswered still answers.
template <typename T>
void attach(gpointer dialog, T* pending) {
  g_object_set_data_full(G_OBJECT(dialog), "tavlo-reply", pending, [](gpointer p) { delete static_cast<T*>(p); });
}

template <typename T>
T& attached(gpointer dialog) {
  return *static_cast<T*>(g_object_get_data(G_OBJECT(dialog), "tavlo-reply"));
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer) {
  auto& pending = attached<PendingChooser>(dialog);
  json paths = json::array();
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* l = files; l; l = l->next) {
      // Only files with a local path can reach the host's commands.
      if (char* path = g_file_get_path(G_FILE(l->data))) {
        paths.push_back(path);
        g_free(path);
      }
    }
    g_slist_free_full(files, g_object_unref);
  }
  if (paths.empty()) {
    pending.reply.value(nullptr);
  } else {
    pending.reply.value(pending.list ? paths : paths[0]);
  }
  g_object_unref(dialog);
}

GtkFileChooserNative* new_chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action) {
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  return chooser;
}

void show_chooser(GtkFileChooserNative* chooser, Reply reply, bool list) {
  attach(chooser, new PendingChooser{std::move(reply), list});
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const json& args, Reply reply) {
  auto title = text_arg(args, "title", "Open");
  if (!title) return reply.error("invalid dialog title: expected text");
  auto multiple = args.find("multiple");
  if (multiple != args.end() && !multiple->is_null() && !multiple->is_boolean()) {
    return reply.error("invalid dialog option multiple: expected true or false");
  }
  bool many = multiple != args.end() && multiple->is_boolean() && multiple->get<bool>();
  GtkFileChooserNative* chooser = new_chooser(parent, *title, GTK_FILE_CHOOSER_ACTION_OPEN);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), many);
  if (std::string bad = add_filters(GTK_FILE_CHOOSER(chooser), args); !bad.empty()) {
    g_object_unref(chooser);
    return reply.error(bad);
  }
  // The page always reads a list from an open dialog.
  show_chooser(chooser, std::move(reply), true);
}

void save_file_dialog(GtkWindow* parent, const json& args, Reply reply) {
  auto title = text_arg(args, "title", "Save");
  if (!title) return reply.error("invalid dialog title: expected text");
  auto default_path = text_arg(args, "defaultPath", "");
  if (!default_path) return reply.error("invalid dialog defaultPath: expected text");
  GtkFileChooserNative* chooser = new_chooser(parent, *title, GTK_FILE_CHOOSER_ACTION_SAVE);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (std::string bad = add_filters(fc, args); !bad.empty()) {
    g_object_unref(chooser);
    return reply.error(bad);
  }
  if (!default_path->empty()) {
    // "name.html" suggests a name; "/dir/name.html" also the folder, when it exists.
    gchar* dir = g_path_get_dirname(default_path->c_str());
    gchar* name = g_path_get_basename(default_path->c_str());
    if (g_path_is_absolute(dir) && g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(fc, dir);
    if (default_path->back() != '/' && name[0] && g_strcmp0(name, ".") != 0) gtk_file_chooser_set_current_name(fc, name);
    g_free(dir);
    g_free(name);
  }
  show_chooser(chooser, std::move(reply), false);
}

void message_box(GtkWindow* parent, const json& args, Reply reply) {
  auto title = text_arg(args, "title", "TAVLO");
  auto text = text_arg(args, "text", "");
  auto kind = text_arg(args, "kind", "info");
  auto buttons = text_arg(args, "buttons", "ok");
  if (!title || !text) return reply.error("invalid message: title and text must be text");
  GtkMessageType type;
  if (*kind == "info") {
    type = GTK_MESSAGE_INFO;
  } else if (*kind == "warning") {
    type = GTK_MESSAGE_WARNING;
  } else if (*kind == "error") {
    type = GTK_MESSAGE_ERROR;
  } else {
    return reply.error("invalid message kind: expected info, warning or error");
  }
  if (*buttons != "ok" && *buttons != "okCancel") return reply.error("invalid message buttons: expected ok or okCancel");
  GtkButtonsType shown = *buttons == "ok" ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL;
  // "%s": the page's text is shown as it is, never read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, shown, "%s", text->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  attach(dialog, new Reply(std::move(reply)));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     attached<Reply>(d).value(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show(dialog);
}

}  // namespace tavlo::gtk
