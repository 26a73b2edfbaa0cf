// The search worker's saved index: one file the page writes whole and reads
// back at the next start. Its contents are the page's business (it checks
// every note in it against the library); the host keeps it whole and only
// ever hands back something shaped like a JSON object.
#include <cerrno>

#include "bridge/errors.hpp"
#include "store/store.hpp"

namespace tavlo::store {
namespace {

// Whether `text` opens and closes as a JSON object, blank space aside: a file cut
// short by a full disk or written by something else is read as no index at all.
bool object_shaped(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) first++;
  while (last > first && blank(text[last - 1])) last--;
  return last - first >= 2 && text[first] == '{' && text[last - 1] == '}';
}

}  // namespace

Outcome read_saved_index(const fs::path& file) {
  std::string bytes;
  if (auto ec = read_file(file, bytes)) {
    if (ec == std::errc::no_such_file_or_directory) return Outcome::ok();
    return fail_io(ec);
  }
  if (!object_shaped(bytes) || !is_valid_utf8(bytes)) return Outcome::ok();
  return Outcome::ok_serialized(std::move(bytes));
}

Outcome write_saved_index(const fs::path& file, std::string_view text) {
  if (!object_shaped(text)) return Outcome::fail("the saved search index is not a JSON object");
  if (auto ec = make_dirs(file.parent_path())) return fail_io(ec);
  // A cache: rebuilt when lost, so it need not wait for the disk.
  if (auto ec = write_file_atomic(file, text, /*durable=*/false)) return fail_io(ec);
  return Outcome::ok();
}

}  // namespace tavlo::store
