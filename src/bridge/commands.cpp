// The map of the bridge: every command the page can call, with its argument
// keys and types, the lane it runs on and its handler.
#include <array>

#include "bridge/bridge.hpp"
#include "bridge/errors.hpp"
#include "bridge/raw_request.hpp"
#include "lib/desktop.hpp"
#include "store/store.hpp"

namespace tavlo {
namespace {

using enum ArgType;

const fs::path& root(const Host& h) { return h.state.notes_root; }

Outcome h_root_path(const Host& h, const Args&) { return store::root_path(root(h)); }
Outcome h_list_all(const Host& h, const Args&) { return store::list_all(root(h)); }
Outcome h_read_text(const Host&, const Args& a) { return store::read_text(a.text("path")); }
Outcome h_write_file(const Host& h, const Args& a) {
  return store::write_file(root(h), a.text("rel"), a.text("content"));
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
Outcome h_save_text(const Host&, const Args& a) { return store::save_text(a.text("path"), a.text("content")); }
Outcome h_open_folder(const Host& h, const Args&) {
  if (auto ec = h.open_folder(root(h))) return fail_io(ec);
  return Outcome::ok();
}

const std::vector<Command> kCommands = {
    {"root_path", {}, h_root_path},
    {"list_all", {}, h_list_all},
    {"read_text", {{"path", Text}}, h_read_text},
    {"write_file", {{"rel", Text}, {"content", Text}}, h_write_file},
    {"create_note", {{"dir", Text}, {"stem", Text}, {"content", Text}}, h_create_note},
    {"create_notebook", {{"rel", Text}}, h_create_notebook},
    {"move_file", {{"rel", Text}, {"toDir", Text}}, h_move_file},
    {"move_path", {{"from", Text}, {"to", Text}}, h_move_path},
    {"trash_dir", {{"rel", Text}}, h_trash_dir},
    {"delete_forever", {{"rel", Text}}, h_delete_forever},
    {"empty_trash", {}, h_empty_trash},
    {"save_image", {}, h_save_image, Lane::Serial, /*raw_body=*/true},
    {"save_text", {{"path", Text}, {"content", Text}}, h_save_text},
    {"open_folder", {}, h_open_folder},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace tavlo
