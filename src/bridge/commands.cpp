// The map of the bridge: every command the page can call, with its argument
// keys and types, the lane it runs on and its handler.
#include <array>
#include <optional>

#include "backups/backups.hpp"
#include "bridge/bridge.hpp"
#include "bridge/errors.hpp"
#include "bridge/raw_request.hpp"
#include "git/git.hpp"
#include "history/history.hpp"
#include "lib/desktop.hpp"
#include "settings/settings.hpp"
#include "store/store.hpp"

namespace tavlo {
namespace {

using enum ArgType;

const fs::path& root(const Host& h) { return h.state.notes_root; }

Outcome h_root_path(const Host& h, const Args&) { return store::root_path(root(h)); }
Outcome h_list_all(const Host& h, const Args&) { return store::list_all(root(h)); }
void s_list_all(const Host& h, const Args&, const std::function<void(std::string&&)>& emit) {
  store::list_all(root(h), emit);
}
std::string packs_of(const Args& a) { return a.has("packs") ? a.text("packs") : ""; }
Outcome h_list_heads(const Host& h, const Args& a) {
  return store::list_heads(root(h), &h.state.heads_cache_file, packs_of(a));
}
void s_list_heads(const Host& h, const Args& a, const std::function<void(std::string&&)>& emit) {
  store::list_heads(root(h), emit, &h.state.heads_cache_file, packs_of(a));
}
Outcome h_write_heads_packs(const Host& h, const Args& a) {
  if (!a.call().raw_body) return Outcome::fail("expected the packs as the request body");
  return store::write_heads_packs(h.state.heads_cache_file, a.call().body);
}
Outcome h_first_screen(const Host& h, const Args&) { return store::read_first_screen(h.state.first_screen_file, root(h)); }
Outcome h_write_first_screen(const Host& h, const Args& a) {
  if (!a.call().raw_body) return Outcome::fail("expected the first screen as the request body");
  return store::write_first_screen(h.state.first_screen_file, root(h), a.call().body);
}
Outcome h_read_note(const Host& h, const Args& a) { return store::read_note(root(h), a.text("rel")); }
Outcome h_read_text(const Host&, const Args& a) { return store::read_text(a.text("path")); }
Outcome h_write_file(const Host& h, const Args& a) {
  std::optional<std::uint64_t> expected;
  if (a.has("expected_modified_ms")) expected = a.number("expected_modified_ms");
  return store::write_file(root(h), a.text("rel"), a.text("content"), expected);
}
Outcome h_create_note(const Host& h, const Args& a) {
  return store::create_note(root(h), a.text("dir"), a.text("stem"), a.text("content"));
}
Outcome h_create_notebook(const Host& h, const Args& a) { return store::create_notebook(root(h), a.text("rel")); }
Outcome h_move_file(const Host& h, const Args& a) {
  return store::move_file(root(h), a.text("rel"), a.text("toDir"));
}
Outcome h_move_path(const Host& h, const Args& a) { return store::move_path(root(h), a.text("from"), a.text("to")); }
Outcome h_trash_dir(const Host& h, const Args& a) { return store::trash_dir(root(h), a.text("rel")); }
Outcome h_delete_forever(const Host& h, const Args& a) { return store::delete_forever(root(h), a.text("rel")); }
Outcome h_empty_trash(const Host& h, const Args&) { return store::empty_trash(root(h)); }
Outcome h_save_image(const Host& h, const Args& a) {
  auto image = read_image_request(a.call());
  if (!image.is_ok()) return image;
  auto req = image.value();
  return store::save_image(root(h), req["dir"].get<std::string>(), req["name"].get<std::string>(), a.call().body);
}
Outcome h_keep_conflict_copy(const Host& h, const Args& a) {
  return store::keep_conflict_copy(root(h), a.text("rel"), a.text("content"));
}
Outcome h_save_text(const Host&, const Args& a) { return store::save_text(a.text("path"), a.text("content")); }
Outcome h_open_folder(const Host& h, const Args&) {
  if (auto ec = h.open_folder(root(h))) return fail_io(ec);
  return Outcome::ok();
}

// --- backups and history ---
Outcome h_snapshot(const Host& h, const Args& a) {
  return history::snapshot(h.state.history_dir, a.text("rel"), a.text("content"), a.boolean("force"), h.now_ms());
}
Outcome h_list_history(const Host& h, const Args& a) { return history::list_history(h.state.history_dir, a.text("rel")); }
Outcome h_read_history(const Host& h, const Args& a) {
  return history::read_history(h.state.history_dir, a.text("rel"), a.number("id"));
}
Outcome h_backup_now(const Host& h, const Args& a) {
  return backups::backup_now(root(h), h.state.backups_dir, a.text("stamp"), a.number("keep"));
}
Outcome h_list_backups(const Host& h, const Args&) { return backups::list_backups(h.state.backups_dir); }
Outcome h_open_backups(const Host& h, const Args&) { return backups::open_backups(h.state.backups_dir, h.open_folder); }

// --- the search worker's saved index ---
Outcome h_read_search_index(const Host& h, const Args&) { return store::read_saved_index(h.state.search_index_file); }
Outcome h_write_search_index(const Host& h, const Args& a) {
  if (!a.call().raw_body) return Outcome::fail("expected the index as the request body");
  return store::write_saved_index(h.state.search_index_file, a.call().body);
}

// --- the page's stored keys ---
Outcome h_read_settings(const Host& h, const Args&) { return settings::read_settings(h.state.settings_file); }
Outcome h_write_setting(const Host& h, const Args& a) {
  return settings::write_setting(h.state.settings_file, a.text("key"), a.text("value"));
}

// --- git sync ---
Outcome h_git_available(const Host&, const Args&) { return Outcome::ok(git::git_available()); }
Outcome h_git_sync(const Host& h, const Args& a) {
  return git::git_sync(root(h), a.text("remote"), a.text("branch"), a.text("stamp"), a.call().exclusive);
}

const std::vector<Command> kCommands = {
    {"root_path", {}, h_root_path},
    // every whole text, for the search index: read beside the serial queue, so
    // opening and saving notes never wait for a large library's walk
    {"list_all", {}, h_list_all, Lane::Worker, false, s_list_all},
    // `packs`: the page's build, whose packs of the heads come with them (see write_heads_packs)
    {"list_heads", {{"packs", Text, true}}, h_list_heads, Lane::Serial, false, s_list_heads},
    {"write_heads_packs", {}, h_write_heads_packs, Lane::Worker, /*raw_body=*/true},
    // the page's first screen of the library, while it is unchanged: beside the listing, which it comes before
    {"first_screen", {}, h_first_screen, Lane::Worker},
    {"write_first_screen", {}, h_write_first_screen, Lane::Worker, /*raw_body=*/true},
    {"read_note", {{"rel", Text}}, h_read_note},
    {"read_text", {{"path", Text}}, h_read_text},
    // with `expected_modified_ms`, only over the file the page last saw
    {"write_file", {{"rel", Text}, {"content", Text}, {"expected_modified_ms", Number, true}}, h_write_file, Lane::Writes},
    {"create_note", {{"dir", Text}, {"stem", Text}, {"content", Text}}, h_create_note, Lane::Writes},
    {"create_notebook", {{"rel", Text}}, h_create_notebook, Lane::Writes},
    {"move_file", {{"rel", Text}, {"toDir", Text}}, h_move_file, Lane::Writes},
    {"move_path", {{"from", Text}, {"to", Text}}, h_move_path, Lane::Writes},
    {"trash_dir", {{"rel", Text}}, h_trash_dir, Lane::Writes},
    {"delete_forever", {{"rel", Text}}, h_delete_forever, Lane::Writes},
    {"empty_trash", {}, h_empty_trash, Lane::Writes},
    {"save_image", {}, h_save_image, Lane::Writes, /*raw_body=*/true},
    // the other version of a note changed outside under an edit, kept beside it
    {"keep_conflict_copy", {{"rel", Text}, {"content", Text}}, h_keep_conflict_copy, Lane::Writes},
    {"save_text", {{"path", Text}, {"content", Text}}, h_save_text},
    {"open_folder", {}, h_open_folder},
    // backups and history
    {"snapshot", {{"rel", Text}, {"content", Text}, {"force", Boolean}}, h_snapshot},
    {"list_history", {{"rel", Text}}, h_list_history},
    {"read_history", {{"rel", Text}, {"id", Number}}, h_read_history},
    {"backup_now", {{"stamp", Text}, {"keep", Number}}, h_backup_now},
    {"list_backups", {}, h_list_backups},
    {"open_backups", {}, h_open_backups},
    // the search worker's saved index (tens of MB in a large library: beside the serial queue)
    {"read_search_index", {}, h_read_search_index, Lane::Worker},
    {"write_search_index", {}, h_write_search_index, Lane::Worker, /*raw_body=*/true},
    // the page's stored keys: settings record, theme, view mode, collapsed notebooks
    {"read_settings", {}, h_read_settings},
    {"write_setting", {{"key", Text}, {"value", Text}}, h_write_setting},
    // git sync: the sync may run for minutes, so it gets a thread of its own;
    // its steps that touch the notes come back to the serial queue
    {"git_available", {}, h_git_available},
    {"git_sync", {{"remote", Text}, {"branch", Text}, {"stamp", Text}}, h_git_sync, Lane::Worker},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace tavlo
