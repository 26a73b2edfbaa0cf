// The note store: the notes root as a folder tree, read and changed only here.
// Every function answers an Outcome; none throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "bridge/outcome.hpp"

namespace tavlo::store {

namespace fs = std::filesystem;

// --- helpers shared with backups, history and sync ---

// Last-write time in whole ms since 1970 (links followed); 0 when unreadable or before 1970.
std::uint64_t file_mtime_ms(const fs::path& path);

// The first of make(1), make(2), ... that names nothing on disk (a dangling link
// counts as taken). nullopt after kMaxFreeNameTries, so a folder that answers
// "exists" for every name can never hold the host in the search.
inline constexpr unsigned kMaxFreeNameTries = 100000;
std::optional<fs::path> first_free_path(const std::function<fs::path(unsigned)>& make);

// `stem`.md, else `stem`-2.md, -3.md ... : the first name free in `dir`. Empty stem:
// "untitled". nullopt when no free name was found (see first_free_path).
std::optional<fs::path> unique_note_path(const fs::path& dir, std::string_view stem);

// Reads a whole file. Any other process may keep reading, writing or deleting it meanwhile.
std::error_code read_file(const fs::path& path, std::string& out);

// Replaces `path` atomically: the bytes go to a hidden temporary file in the same
// folder, are flushed, and are renamed over the target, so a crash or a full disk
// never leaves a half-written file. A link is written through to its target.
// `durable` also waits for the disk (fsync) before the rename: notes need it; a
// safety copy that is one of many (a history version) may skip that cost.
std::error_code write_file_atomic(const fs::path& path, std::string_view bytes, bool durable = true);

// Twelve random hex digits, for names of temporary files and folders.
std::string random_suffix();

// True for the names write_file_atomic gives its temporary files:
// "." + the target's name + ".tmp-" + random_suffix().
bool is_temp_file_name(std::string_view name);

// Removes the temporary files of interrupted writes under `dir` that were last
// changed before `older_than`; nothing else. Links are not followed. Hidden
// folders are entered only when `enter_hidden` (the host's own folders); in a
// notes root only `.trash` is, since other tools keep their own there.
void remove_stale_temp_files(const fs::path& dir, fs::file_time_type older_than, bool enter_hidden);
// The same in `dir` itself only, not in its folders.
void remove_stale_temp_files_here(const fs::path& dir, fs::file_time_type older_than);

// Creates `dir` and its parents; an existing folder is fine.
std::error_code make_dirs(const fs::path& dir);

// True for an entry that the listing leaves out (and that nothing else reports):
// names beginning with a dot, except `.trash` directly in the notes root, and
// folders named exactly `assets` at any depth. `in_root`: the entry lies
// directly in the notes root.
bool listing_skips(std::string_view name, bool in_root, bool is_dir);

// Appends `s` (valid UTF-8) as a JSON string: the listing's fast writer, for
// answers that carry whole notes.
void append_json_string(std::string& out, std::string_view s);

// True for a file name the listing reads as a note: it ends with ".md" in any case.
bool is_note_name(std::string_view name);

// Reads one note as the listing would: false when it is not a readable regular
// file holding valid UTF-8. `ms` is its file_mtime_ms.
bool read_listed_note(const fs::path& path, std::string& content, std::uint64_t& ms);

// The error text of a guarded write that found the file changed by someone else;
// the page recognises an outside change by this prefix.
inline constexpr std::string_view kChangedOnDisk = "changed on disk: ";

// The n-th name for a copy of a note's other version, as sync and the page both
// make it: "stem (conflict).ext", then "stem (conflict 2).ext", ...; "md" when the
// note has no extension.
std::string conflict_copy_name(const fs::path& note, unsigned n);

// --- commands ---

Outcome root_path(const fs::path& root);
Outcome list_all(const fs::path& root);
// The same answer handed on in pieces as the walk goes (their concatenation is
// the text above).
using ListingSink = std::function<void(std::string&&)>;
void list_all(const fs::path& root, const ListingSink& emit);
// The same listing with each note's head in place of its text: the front-matter
// block and the first half KB of the body after it ("head"), and whether that is the
// whole text ("complete"). Enough to draw the list before the bodies arrive.
// With `cache_file`, heads of files unchanged since the last listing (same time
// and size) come from that file instead of being read, and the file is brought
// up to date afterwards.
// The file is written on a thread of its own once the answer is out; a listing
// waits for the write before it, and so can anything else with the function below.
// `packs` names the page's build: the packs of that build (see below) come with the
// heads they were made from.
Outcome list_heads(const fs::path& root, const fs::path* cache_file = nullptr, std::string_view packs = "");
void list_heads(const fs::path& root, const ListingSink& emit, const fs::path* cache_file = nullptr,
                std::string_view packs = "");
void wait_for_cache_writes();
// Keeps what the page made of listed heads (its "packs") in the heads cache, so the
// next listing hands them back with those heads. `text`: the page's build name on
// the first line, then "<ms> <pack>" lines, each pack the JSON object of one note
// (with its "rel" and "modified_ms"). A pack is kept only beside the head it was
// made from (the note's time unchanged). Answers how many were kept.
Outcome write_heads_packs(const fs::path& cache_file, std::string_view text);
Outcome read_text(std::string_view path);
// One note's whole text and modification time, as the listing reads it: the page
// reads the open note whole when its list drew from heads.
Outcome read_note(const fs::path& root, std::string_view rel);
// The search worker's saved index, as written (null when there is none, or when
// the file is not shaped like a JSON object in UTF-8); written whole, atomically.
Outcome read_saved_index(const fs::path& file);
Outcome write_saved_index(const fs::path& file, std::string_view text);
// A stamp of the library as a heads listing would list it: how many notes, and a hash
// of every note's rel and modification time in the listing's order, then of the
// folders. Only the notes' times are looked at, not their texts, so a note the
// listing leaves out (not UTF-8, unreadable) counts all the same; `ListedNotes`
// reads every note to leave those out too, as the listing does.
enum class StampOf { Files, ListedNotes };
std::string library_stamp(const fs::path& root, StampOf of = StampOf::Files);
// Whether `name` may name a build of the page (its packs and first screen are kept per build).
bool valid_packs_name(std::string_view name);
// The page's first screen of the library (a JSON object the page makes of a listing),
// kept with the build that made it and the stamp of that listing (`text`: "<build>
// <stamp>" on the first line, then the object). Read back, it is answered as
// {"build": <build>, "screen": <object>} only while the library has that very
// stamp, null otherwise: the page takes it only from its own build.
// The screen is kept under the stamp of the files when they are the notes the page
// listed save for some the listing leaves out (a stamp of the files never equals the
// page's then); not at all when the library has changed since the page's listing.
Outcome read_first_screen(const fs::path& file, const fs::path& root);
Outcome write_first_screen(const fs::path& file, const fs::path& root, std::string_view text);
// With `expected_ms`, writes only when the file still has that modification time
// (or no longer exists: the page's text is then the only copy); else writes nothing
// and fails with kChangedOnDisk and `rel`.
Outcome write_file(const fs::path& root, std::string_view rel, std::string_view content,
                   std::optional<std::uint64_t> expected_ms = std::nullopt);
Outcome create_note(const fs::path& root, std::string_view dir, std::string_view stem, std::string_view content);
Outcome create_notebook(const fs::path& root, std::string_view rel);
Outcome move_file(const fs::path& root, std::string_view rel, std::string_view to_dir);
Outcome move_path(const fs::path& root, std::string_view from, std::string_view to);
Outcome trash_dir(const fs::path& root, std::string_view rel);
Outcome delete_forever(const fs::path& root, std::string_view rel);
Outcome empty_trash(const fs::path& root);
// `dir` and `name` are already decoded from their headers.
Outcome save_image(const fs::path& root, std::string_view dir, std::string_view name, std::string_view bytes);
Outcome save_text(std::string_view path, std::string_view content);
// Keeps `content` beside the note `rel` as its conflict copy: the first copy name
// that is free, or that holds this very text already (then nothing is written).
// A copy holding other text is never replaced. Answers {rel, modified_ms}.
Outcome keep_conflict_copy(const fs::path& root, std::string_view rel, std::string_view content);

}  // namespace tavlo::store
