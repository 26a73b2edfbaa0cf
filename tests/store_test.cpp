// The note store: listing, reading and every mutation, against temporary notes roots.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "store/store.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::read;
using test::TempDir;
using test::TestHost;
using test::write;

// The answer of list_all taken apart for comparing. Only the rels of the notes are kept in
// `notes`, sorted, so a test does not depend on the order the store walks folders in; text and
// times are read from `raw`.
struct Listing {
  std::vector<std::string> notes;  // sorted rels
  std::vector<std::string> folders;
  json raw;
};

// The answer is a pair: part 0 holds the notes as objects, part 1 the folders as plain strings.
// The folders are not sorted here, so a test that compares them also checks the order the store
// gave.
Listing list(const TestHost& th) {
  auto out = th.call("list_all");
  EXPECT_TRUE(out.is_ok());
  Listing l;
  l.raw = out.value();
  for (const auto& n : l.raw[0]) l.notes.push_back(n["rel"]);
  std::sort(l.notes.begin(), l.notes.end());
  for (const auto& f : l.raw[1]) l.folders.push_back(f);
  return l;
}

using Strings = std::vector<std::string>;

TEST(ListAll, EmptyAndMissingRoots) {
  TempDir dir;
  TestHost th(dir.path());
  EXPECT_EQ(th.call("list_all").value(), json::parse("[[],[]]"));
  // A root that is gone is answered as an empty library, not as an error.
  fs::remove_all(th.root());
  EXPECT_EQ(th.call("list_all").value(), json::parse("[[],[]]"));
}

TEST(ListAll, LayoutRules) {
  TempDir dir;
  TestHost th(dir.path());
  const auto& r = th.root();
  // A line feed, quotes, a tab and a backslash must each be escaped in JSON; the content check
  // below shows that they come back as they were written.
  write(r / "inbox/a.md", "A\n\"quoted\"\ttab\\");
  write(r / "inbox/assets/x.png", "png");
  write(r / "inbox/assets/inside.md", "never listed");
  write(r / ".trash/b.md", "B");
  write(r / ".trash/old/n.md", "N");
  write(r / ".trash/old/assets/i.md", "no");
  write(r / ".git/config", "[core]");
  write(r / ".git/HEAD.md", "hidden");
  write(r / "notes.txt", "txt");
  // The extension is matched without regard to case, so this one is listed, while the folder name
  // "assets" is matched exactly: "Assets/real.md" below is listed too.
  write(r / "Plan.MD", "plan");
  write(r / ".hidden.md", "h");
  write(r / "readme.txt", "r");
  // Trash is the .trash folder right under the root. Deeper down the same name is one more hidden
  // folder, so neither c.md nor the folder shows up.
  write(r / "work/.trash/c.md", "hidden trash");
  write(r / "Assets/real.md", "an ordinary notebook");
  write(r / "folder.md/inner.md", "a notebook named like a note");
  // The bytes ff and fe occur in no UTF-8 text. The note is left out of the listing, and the call
  // still succeeds for the others.
  write(r / "bad.md", "ok\xff\xfe");
  fs::create_directories(r / "a/b");
  // Chosen to pin the folder order to plain byte order: '-' is 0x2D and '/' is 0x2F, so "a-b"
  // comes before "a/b", and the capital Z of "Zeta" comes before the small a of "alpha".
  fs::create_directories(r / "a-b");
  fs::create_directories(r / "Zeta");
  fs::create_directories(r / "alpha");

  auto l = list(th);
  EXPECT_EQ(l.notes, (Strings{".trash/b.md", ".trash/old/n.md", "Assets/real.md", "Plan.MD", "folder.md/inner.md",
                              "inbox/a.md"}));
  // The folder .trash itself is not listed, though the folders in it are; assets folders and
  // hidden ones are missing as well.
  EXPECT_EQ(l.folders, (Strings{".trash/old", "Assets", "Zeta", "a", "a-b", "a/b", "alpha", "folder.md", "inbox",
                                "work"}));
  for (const auto& n : l.raw[0]) {
    if (n["rel"] == "inbox/a.md") {
      EXPECT_EQ(n["content"], "A\n\"quoted\"\ttab\\");
      // Tells milliseconds from seconds: a present time in seconds is about 1.7 thousand million,
      // far under this bound.
      EXPECT_GT(n["modified_ms"].get<std::uint64_t>(), 1'600'000'000'000u);
    }
  }
}

TEST(ListAll, ModifiedTimeBefore1970IsZeroAndTruncatesToMilliseconds) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "old.md", "x");
  write(th.root() / "new.md", "y");
  // utimensat takes the access time first and the modified time second. Here the second is one day
  // before 1970, a negative time that an unsigned count of milliseconds can't hold.
  struct timespec old_times[2] = {{0, 0}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (th.root() / "old.md").c_str(), old_times, 0), 0);
  // 123'999'999 ns is 123.999999 ms: cutting gives 123, where rounding would give 124.
  struct timespec new_times[2] = {{0, 0}, {1'700'000'000, 123'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (th.root() / "new.md").c_str(), new_times, 0), 0);
  auto l = list(th);
  for (const auto& n : l.raw[0]) {
    if (n["rel"] == "old.md") {
      EXPECT_EQ(n["modified_ms"], 0);
    }
    if (n["rel"] == "new.md") {
      EXPECT_EQ(n["modified_ms"], 1'700'000'000'123u);
    }
  }
  // A file that can't be found has time 0 too, so a 0 alone does not tell an old file from a
  // missing one.
  EXPECT_EQ(store::file_mtime_ms(th.root() / "missing.md"), 0u);
}

TEST(ListAll, FollowsFolderLinksButEndsOnCycles) {
  TempDir dir;
  TestHost th(dir.path());
  write(dir / "outside/shared/s.md", "S");
  write(th.root() / "loop/l.md", "L");
  // The link leads out of the notes root, and its notes are listed under the link's own name, as
  // shared/s.md.
  fs::create_directory_symlink(dir / "outside/shared", th.root() / "shared");
  // One link back to its own parent and one to the root: followed blindly, they would give
  // loop/again/again/... without end. The note in the loop must be listed once, under its shortest
  // path.
  fs::create_directory_symlink(th.root() / "loop", th.root() / "loop/again");
  fs::create_directory_symlink(th.root(), th.root() / "loop/root");
  auto l = list(th);
  EXPECT_EQ(l.notes, (Strings{"loop/l.md", "shared/s.md"}));
}

TEST(ListHeads, SameNotesAndFoldersWithEachNoteCutAfterItsBlockAndHalfAKilobyte) {
  TempDir dir;
  TestHost th(dir.path());
  // How many bytes of text a head holds after the front matter block, or from the start of the
  // file when there is no block.
  constexpr size_t kHead = 512;
  const std::string long_body(1500, 'b');
  const std::string block = "---\ntitle: T\ntags: [a]\n---";
  // The block ends at byte 19: 5 for the opening line, 7 for "title: ", 2 for the letter, 2 for
  // the line end and 3 dashes. After it come 2 bytes of line end, 507 x and a two-byte letter, 511
  // in all. Byte 512 would be the first half of the next letter, so the head stops at 19 + 511.
  const std::string arabic = "---\r\ntitle: ع\r\n---\r\n" + std::string(kHead - 5, 'x') + "عربي";
  // `head` is what the listing must give for `text`; `complete` says whether that is the whole
  // note.
  struct Case {
    std::string rel, text, head;
    bool complete;
  };
  // The count starts right after the closing dashes, so a line end there uses up part of it:
  // block.md keeps its "\n" and 511 b. A long block is kept whole whatever its size, and one that
  // is never closed counts as plain text, cut at 512. In crlf.md byte 512 is the "\r", so the cut
  // steps back to 511. In dashes.md the third row of dashes closes the block, leaving 2 bytes of
  // line end and 510 b.
  const std::vector<Case> cases = {
      {"short.md", "# Just a line\n", "# Just a line\n", true},
      {"empty.md", "", "", true},
      {"plain.md", long_body, long_body.substr(0, kHead), false},
      {"block.md", block + "\n" + long_body, block + "\n" + long_body.substr(0, kHead - 1), false},
      {"long-block.md", "---\n" + std::string(3000, 'k') + "\n---\nbody", "---\n" + std::string(3000, 'k') + "\n---\nbody", true},
      {"unclosed.md", "---\n" + long_body, ("---\n" + long_body).substr(0, kHead), false},
      // A cut never splits a character, nor a CRLF line end.
      {"nb/arabic.md", arabic, arabic.substr(0, 19 + kHead - 1), false},
      {"nb/crlf.md", "---\r\nt: 1\r\n---" + std::string(kHead - 1, 'y') + "\r\nz", "---\r\nt: 1\r\n---" + std::string(kHead - 1, 'y'), false},
      // The block is looked for after the whole opening line: dashes right after a CRLF opening do not close it.
      {"nb/dashes.md", "---\r\n---\r\ntitle: x\r\n---\r\n" + long_body, "---\r\n---\r\ntitle: x\r\n---\r\n" + long_body.substr(0, kHead - 2), false},
  };
  for (const auto& c : cases) write(th.root() / c.rel, c.text);
  fs::create_directories(th.root() / "empty-notebook");

  auto heads = th.call("list_heads").value();
  auto all = th.call("list_all").value();
  EXPECT_EQ(heads[1], all[1]);
  // With the count equal, and each case looked up by its rel below, no note can be missing or
  // extra.
  ASSERT_EQ(heads[0].size(), cases.size());
  std::map<std::string, json> by_rel;
  for (const auto& n : heads[0]) by_rel[n["rel"]] = n;
  // Both listings must give the same time for a note, since it is by that time that a changed note
  // is known.
  for (const auto& n : all[0]) EXPECT_EQ(by_rel[n["rel"]]["modified_ms"], n["modified_ms"]) << n["rel"];
  for (const auto& c : cases) {
    const auto& n = by_rel[c.rel];
    EXPECT_EQ(n["head"], c.head) << c.rel;
    EXPECT_EQ(n["complete"], c.complete) << c.rel;
    EXPECT_FALSE(n.contains("content")) << c.rel;
  }
}

TEST(ReadText, ReplacesInvalidBytesAndReportsMissingFiles) {
  TempDir dir;
  TestHost th(dir.path());
  // The path is absolute and outside the notes root: read_text is not bound to the library as
  // read_note is. The lone ff byte becomes U+FFFD, which is EF BF BD in UTF-8.
  write(dir / "import.md", "caf\xff!");
  EXPECT_EQ(th.call("read_text", {{"path", (dir / "import.md").string()}}).value(), "caf\xEF\xBF\xBD!");
  auto missing = th.call("read_text", {{"path", (dir / "nope.md").string()}});
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(th.call("root_path").value(), th.root().string());
}

TEST(WriteFile, PathChecksAndAtomicReplacement) {
  TempDir dir;
  TestHost th(dir.path());
  // A step up, an absolute path, a drive letter, a network share with backslashes, and a path that
  // starts inside the library but climbs out of it. The message repeats the path just as it was
  // given.
  for (std::string bad : {"../x.md", "/x.md", "C:/x.md", "\\\\server\\share\\x.md", "inbox/../../x.md"}) {
    EXPECT_EQ(th.call("write_file", {{"rel", bad}, {"content", "x"}}).error(), "invalid path: " + bad);
  }
  // A leading "./" is accepted, and the missing inbox folder is created on the way. Line ends are
  // not converted.
  auto out = th.call("write_file", {{"rel", "./inbox/x.md"}, {"content", "one\r\ntwo ✓"}});
  ASSERT_TRUE(out.is_ok()) << out.error();
  EXPECT_EQ(read(th.root() / "inbox/x.md"), "one\r\ntwo ✓");
  // The answer is the new file's modified time in milliseconds, the same number a listing gives
  // for it.
  EXPECT_EQ(out.value().get<std::uint64_t>(), store::file_mtime_ms(th.root() / "inbox/x.md"));

  // Replacing keeps the file's mode and leaves no temporary file behind.
  ::chmod((th.root() / "inbox/x.md").c_str(), 0640);
  ASSERT_TRUE(th.call("write_file", {{"rel", "inbox/x.md"}, {"content", "new"}}).is_ok());
  EXPECT_EQ(read(th.root() / "inbox/x.md"), "new");
  struct stat st {};
  ::stat((th.root() / "inbox/x.md").c_str(), &st);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Counts the folder's entries: x.md alone makes 1, and a temporary file left behind would make
  // 2. The link is added later, so it does not disturb the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(th.root() / "inbox"), fs::directory_iterator()), 1);

  // A note that is a link stays a link; its target gets the text.
  write(dir / "elsewhere/real.md", "old");
  fs::create_symlink(dir / "elsewhere/real.md", th.root() / "inbox/link.md");
  ASSERT_TRUE(th.call("write_file", {{"rel", "inbox/link.md"}, {"content", "through"}}).is_ok());
  // A rename onto the link's own path would put a plain file in its place and leave real.md with
  // the old text; the two checks together rule that out.
  EXPECT_TRUE(fs::is_symlink(th.root() / "inbox/link.md"));
  EXPECT_EQ(read(dir / "elsewhere/real.md"), "through");
}

TEST(WriteFile, FailureKeepsTheOldTextAndListsNoTemporaryFile) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "inbox/keep.md", "precious");
  // A folder where the note should be: the rename fails, nothing is lost or left.
  fs::create_directories(th.root() / "inbox/dir.md");
  // The system refuses to rename a file onto a folder, so the write fails at its last step, when
  // the new text is already in a temporary file.
  auto out = th.call("write_file", {{"rel", "inbox/dir.md"}, {"content", "x"}});
  EXPECT_FALSE(out.is_ok());
  // Only the form of the message is checked, not which system error it carries.
  EXPECT_NE(out.error().find("(os error "), std::string::npos) << out.error();
  EXPECT_EQ(read(th.root() / "inbox/keep.md"), "precious");
  auto l = list(th);
  EXPECT_EQ(l.notes, (Strings{"inbox/keep.md"}));
  // Two entries: keep.md and the folder dir.md. A third would be the temporary file of the failed
  // write.
  EXPECT_EQ(std::distance(fs::directory_iterator(th.root() / "inbox"), fs::directory_iterator()), 2);
}

TEST(CreateNote, UniqueNamesAndChecks) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "inbox/idea.md", "1");
  write(th.root() / "inbox/idea-2.md", "2");
  auto call = [&](std::string d, std::string stem) {
    return th.call("create_note", {{"dir", d}, {"stem", stem}, {"content", "body"}});
  };
  // idea.md and idea-2.md are both taken, so the first free number is 3. A name without a number
  // is tried first, and the numbers start at 2.
  EXPECT_EQ(call("inbox", "idea").value(), "inbox/idea-3.md");
  // An empty folder name stands for the root itself, and an empty stem becomes "untitled", which
  // is numbered like any other name.
  EXPECT_EQ(call("", "top").value(), "top.md");
  EXPECT_EQ(call("", "").value(), "untitled.md");
  EXPECT_EQ(call("", "").value(), "untitled-2.md");
  // Missing folders are created along with the note.
  EXPECT_EQ(call("new/deep", "n").value(), "new/deep/n.md");
  EXPECT_EQ(read(th.root() / "new/deep/n.md"), "body");
  fs::create_directories(th.root() / "inbox/taken.md");  // a folder takes the name too
  EXPECT_EQ(call("inbox", "taken").value(), "inbox/taken-2.md");
  // The stem must be one plain name: a separator of either kind, or a name that means this folder
  // or the one above, is refused. The message names the stem here, and the folder in the check
  // after.
  for (std::string bad : {"a/b", "a\\b", ".", ".."}) EXPECT_EQ(call("inbox", bad).error(), "invalid path: " + bad);
  EXPECT_EQ(call("../x", "n").error(), "invalid path: ../x");
}

TEST(CreateNotebook, NestedAndExisting) {
  TempDir dir;
  TestHost th(dir.path());
  EXPECT_TRUE(th.call("create_notebook", {{"rel", "work/projects"}}).is_ok());
  // Asking again for a notebook that exists succeeds and leaves it as it is.
  EXPECT_TRUE(th.call("create_notebook", {{"rel", "work/projects"}}).is_ok());
  EXPECT_TRUE(fs::is_directory(th.root() / "work/projects"));
  EXPECT_EQ(th.call("create_notebook", {{"rel", "/abs"}}).error(), "invalid path: /abs");
}

TEST(MoveFile, TrashRestoreAndFreeNames) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "inbox/a.md", "A");
  write(th.root() / ".trash/a.md", "old trash");
  write(th.root() / "inbox/notes.txt", "T");
  auto move = [&](std::string rel, std::string to) { return th.call("move_file", {{"rel", rel}, {"toDir", to}}); };
  // .trash/a.md is taken by the older note, so the moved one is numbered instead of replacing it.
  EXPECT_EQ(move("inbox/a.md", ".trash").value(), ".trash/a-2.md");
  // The stem travels with the file: the trashed a-2.md comes back as a-2.md, and
  // the older trashed a.md takes the freed name.
  EXPECT_EQ(move(".trash/a-2.md", "inbox").value(), "inbox/a-2.md");
  // The first move left inbox/a.md free, so this note needs no number.
  EXPECT_EQ(move(".trash/a.md", "inbox").value(), "inbox/a.md");
  EXPECT_EQ(read(th.root() / "inbox/a-2.md"), "A");
  // A move into the folder the note is already in still looks for a free name, and the note itself
  // takes a.md. With a-2.md taken as well, the result is a-3.md.
  EXPECT_EQ(move("inbox/a.md", "inbox").value(), "inbox/a-3.md");
  // The new name is the stem with ".md" put on it, so the file changes its extension. The folder
  // work did not exist and is created.
  EXPECT_EQ(move("inbox/notes.txt", "work").value(), "work/notes.md");
  EXPECT_EQ(move("inbox/missing.md", "work").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(move("inbox/a-3.md", "../out").error(), "invalid path: ../out");
}

TEST(MovePath, RenamesAndRefusals) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "work/n.md", "N");
  write(th.root() / "taken/t.md", "T");
  auto move = [&](std::string from, std::string to) { return th.call("move_path", {{"from", from}, {"to", to}}); };
  EXPECT_EQ(move("work", "work/archive").error(), "can't move a notebook inside itself");
  // The path is tidied before the two are compared; as plain text, "./work/deeper/x" does not
  // start with "work/".
  EXPECT_EQ(move("work", "./work/deeper/x").error(), "can't move a notebook inside itself");
  // Unlike move_file, which picks a free name, move_path refuses a target that exists.
  EXPECT_EQ(move("work", "taken").error(), "\"taken\" already exists");
  EXPECT_EQ(move("nope", "x").error(), "not found: nope");
  // A path of blanks counts as empty, on either side.
  EXPECT_EQ(move("work", "   ").error(), "empty path");
  EXPECT_EQ(move(" ", "x").error(), "empty path");
  EXPECT_EQ(move("work", "../x").error(), "invalid path: ../x");
  // "work-old" begins with the text "work" but does not lie inside it, so the check must compare
  // whole path parts. That the move works also shows that the refusals above left the folder in
  // place.
  EXPECT_EQ(move("work", "work-old").value(), "work-old");
  // The same command moves a single note, may give it another name, and creates the missing parent
  // folders.
  EXPECT_EQ(move("work-old/n.md", "deep/er/n2.md").value(), "deep/er/n2.md");
  EXPECT_EQ(read(th.root() / "deep/er/n2.md"), "N");
}

TEST(TrashDir, NamesAndRefusals) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "projects/p.md", "P");
  // This folder and the one at the top have the same last name, and .trash/projects is taken
  // already, so all three compete for one name in Trash.
  write(th.root() / "other/projects/q.md", "Q");
  write(th.root() / ".trash/projects/old.md", "O");
  // Trash itself, a folder already in it, and a blank name, which would stand for the whole
  // library.
  for (std::string bad : {".trash", ".trash/old", "   ", ""}) {
    EXPECT_EQ(th.call("trash_dir", {{"rel", bad}}).error(), "invalid notebook") << bad;
  }
  EXPECT_EQ(th.call("trash_dir", {{"rel", "../x"}}).error(), "invalid path: ../x");
  EXPECT_EQ(th.call("trash_dir", {{"rel", "projects"}}).value(), ".trash/projects-2");
  // Only the last part of the path is kept in Trash: other/projects becomes projects-3, as
  // projects and projects-2 are taken.
  EXPECT_EQ(th.call("trash_dir", {{"rel", "other/projects"}}).value(), ".trash/projects-3");
  EXPECT_EQ(read(th.root() / ".trash/projects-3/q.md"), "Q");
  auto l = list(th);
  // "other" stays as an empty notebook: only the folder named in the call is moved, not the parent
  // it leaves empty.
  EXPECT_EQ(l.folders, (Strings{".trash/projects", ".trash/projects-2", ".trash/projects-3", "other"}));
}

TEST(DeleteForever, OnlyTrashedNotes) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / ".trash/x.md", "X");
  // Made read-only below. On POSIX systems removing a file depends on the rights to its folder,
  // not on the file's own mode, so the delete must work without any change of mode.
  write(th.root() / ".trash/ro.md", "R");
  write(th.root() / ".trash/book/n.md", "N");
  write(th.root() / "inbox/x.md", "keep");
  ::chmod((th.root() / ".trash/ro.md").c_str(), 0444);
  auto del = [&](std::string rel) { return th.call("delete_forever", {{"rel", rel}}); };
  // The path begins with ".trash/" yet leads out of Trash, so a look at the beginning alone would
  // let it pass. It is refused for its "..", before the question of Trash comes up.
  EXPECT_EQ(del(".trash/../x.md").error(), "invalid path: .trash/../x.md");
  EXPECT_EQ(del("inbox/x.md").error(), "only notes in Trash can be deleted");
  // A backslash does not count as a separator here: this is a name in the root, not a note in
  // Trash.
  EXPECT_EQ(del(".trash\\x.md").error(), "only notes in Trash can be deleted");
  EXPECT_TRUE(del(".trash/x.md").is_ok());
  EXPECT_TRUE(del(".trash/ro.md").is_ok());
  EXPECT_FALSE(fs::exists(th.root() / ".trash/ro.md"));
  // Error 21 is what Linux gives for unlinking a folder: this command deletes single files, and a
  // trashed notebook stays.
  EXPECT_EQ(del(".trash/book").error(), "Is a directory (os error 21)");
  EXPECT_EQ(del(".trash/gone.md").error(), "No such file or directory (os error 2)");
  // The note of the same name outside Trash is untouched by the deletes above.
  EXPECT_EQ(read(th.root() / "inbox/x.md"), "keep");
}

TEST(EmptyTrash, RemovesEverythingAndRecreates) {
  TempDir dir;
  TestHost th(dir.path());
  EXPECT_TRUE(th.call("empty_trash").is_ok());
  // The folder is there after the call even when nothing had been put in Trash before.
  EXPECT_TRUE(fs::is_directory(th.root() / ".trash"));
  write(th.root() / ".trash/book/n.md", "N");
  write(dir / "outside/keep.md", "K");
  fs::create_directory_symlink(dir / "outside", th.root() / ".trash/link");
  EXPECT_TRUE(th.call("empty_trash").is_ok());
  EXPECT_TRUE(fs::is_empty(th.root() / ".trash"));
  EXPECT_EQ(read(dir / "outside/keep.md"), "K");  // a link is removed, never followed
}

TEST(SaveText, WritesAnywhereButCreatesNoFolders) {
  TempDir dir;
  TestHost th(dir.path());
  EXPECT_TRUE(th.call("save_text", {{"path", (dir / "export.html").string()}, {"content", "<p>x</p>"}}).is_ok());
  EXPECT_EQ(read(dir / "export.html"), "<p>x</p>");
  // The parent folders are missing and stay so: the error is the system's own, whereas write_file
  // would create them.
  auto out = th.call("save_text", {{"path", (dir / "no/such/dir.html").string()}, {"content", "x"}});
  EXPECT_EQ(out.error(), "No such file or directory (os error 2)");
}

TEST(OpenFolder, OpensTheNotesRoot) {
  TempDir dir;
  TestHost th(dir.path());
  EXPECT_TRUE(th.call("open_folder").is_ok());
  // `opened` holds one entry for each folder asked to be opened, so the size shows that the
  // command asked once.
  ASSERT_EQ(th.opened.size(), 1u);
  EXPECT_EQ(th.opened[0], th.root());
}

}  // namespace tavlo

TEST(ReadNote, AnswersTheWholeTextWithItsTimeAndRefusesOtherPaths) {
  TempDir dir;
  TestHost th(dir.path());
  // Longer than a list_heads head, with Arabic letters written as bytes and a mixed line end, so a
  // cut, a conversion or a split letter would show.
  std::string text = "---\ntitle: Long\n---\n\n" + std::string(5000, 'x') + "\n\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\r\n";
  write(th.root() / "inbox/long.md", text);
  auto note = th.call("read_note", {{"rel", "inbox/long.md"}}).value();
  EXPECT_EQ(note["content"], text);
  auto listed = th.call("list_all").value();
  // The library holds one note at this point, so the first listed is the one just read. The other
  // files are added after this check for that reason.
  EXPECT_EQ(note["modified_ms"], listed[0][0]["modified_ms"]);

  EXPECT_EQ(th.call("read_note", {{"rel", "inbox/none.md"}}).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(th.call("read_note", {{"rel", "../outside.md"}}).error(), "invalid path: ../outside.md");
  fs::create_directories(th.root() / "inbox/dir.md");
  EXPECT_FALSE(th.call("read_note", {{"rel", "inbox/dir.md"}}).is_ok());
  write(th.root() / "inbox/bad.md", "caf\xff");
  // Where read_text puts a replacement character, read_note refuses the note and names it.
  EXPECT_EQ(th.call("read_note", {{"rel", "inbox/bad.md"}}).error(), "not UTF-8 text: inbox/bad.md");
}

TEST(ReadNote, EveryReaderGetsTheWholeTextWhateverItsSize) {
  TempDir dir;
  TestHost th(dir.path());
  // Sizes about the reads' edges: the file's size, a byte past it, and the step a growing file is read in.
  std::map<std::string, std::string> texts;
  for (size_t size : {0, 1, 2, 4095, 4096, 65535, 65536, 65537, 131073, 200001}) {
    std::string text = "---\ntitle: T\n---\n";
    while (text.size() < size) text += static_cast<char>('a' + text.size() % 26);
    // The front matter takes 17 bytes, so the sizes 0, 1 and 2 cut into it and give "", "-" and
    // "--"; the larger ones are filled up with letters. Each letter follows from its position, and
    // 65536 is not a multiple of 26, so a block read twice or left out would shift the letters and
    // fail the comparison.
    text.resize(size);
    const std::string rel = "inbox/n" + std::to_string(size) + ".md";
    write(th.root() / rel, text);
    texts[rel] = text;
  }
  // Works for both listings: the text is under "content" in list_all and under "head" in
  // list_heads.
  auto contents = [](const json& listing) {
    std::map<std::string, std::string> out;
    for (const auto& note : listing[0]) out[note["rel"]] = note.contains("content") ? note["content"] : note["head"];
    return out;
  };
  EXPECT_EQ(contents(th.call("list_all").value()), texts);
  for (const auto& [rel, text] : texts) EXPECT_EQ(th.call("read_note", {{"rel", rel}}).value()["content"], text) << rel;
  // The heads listings, before and after the cache knows the notes, hold each note's opening.
  for (int round = 0; round < 2; ++round) {
    auto heads = contents(th.call("list_heads").value());
    for (const auto& [rel, text] : texts) EXPECT_TRUE(text.starts_with(heads[rel])) << rel;
    EXPECT_EQ(heads.size(), texts.size());
  }
}

}  // namespace

namespace tavlo {
namespace {

TEST(SavedIndex, WrittenWholeAndReadBackOnlyWhenShapedLikeAnObject) {
  TempDir dir;
  TestHost th(dir.path());
  const fs::path& file = th.host.state.search_index_file;
  // Nothing saved yet: no index, and no error.
  auto none = th.call("read_search_index");
  ASSERT_TRUE(none.is_ok()) << none.error();
  // No saved index is a success with the value null, so a caller must look at the value and not
  // only at is_ok().
  EXPECT_TRUE(none.value().is_null());

  // Built by hand because the index travels as the raw body, not as JSON arguments. The name hides
  // the helper `write` in this test, hence test::write further down.
  Call write;
  write.command = "write_search_index";
  write.raw_body = true;
  write.body = R"({"format":"x","docs":[["a.md","Ünï",null]]})";
  ASSERT_TRUE(dispatch(th.host, write).is_ok());
  auto back = th.call("read_search_index");
  ASSERT_TRUE(back.is_ok());
  // Compared as text, so the order of the keys, the spacing and the letters outside ASCII must all
  // come back as they were sent.
  EXPECT_EQ(std::move(back).json_text(), write.body);

  // A body that is not an object is refused, and the saved one stays.
  for (std::string bad : {"", "[1]", "{\"cut\": ", "null"}) {
    // Nothing at all, an array, an object cut short, and null: valid JSON is not enough, the
    // outermost value must be an object that is closed.
    write.body = bad;
    EXPECT_EQ(dispatch(th.host, write).error(), "the saved search index is not a JSON object") << bad;
  }
  EXPECT_EQ(test::read(file), R"({"format":"x","docs":[["a.md","Ünï",null]]})");
  // As JSON arguments it is no index at all.
  EXPECT_FALSE(th.call("write_search_index", json::object({{"text", "{}"}})).is_ok());

  // A file damaged or written by something else reads as no index.
  for (std::string damaged : {std::string("{\"cut\": [1, 2"), std::string("{\"a\":\"\xff\"}"), std::string("garbage")}) {
    test::write(file, damaged);
    auto read = th.call("read_search_index");
    ASSERT_TRUE(read.is_ok()) << damaged;
    EXPECT_TRUE(read.value().is_null()) << damaged;
  }
  // No temporary file is left beside it.
  write.body = "{}";
  ASSERT_TRUE(dispatch(th.host, write).is_ok());
  // The index file is the one entry its folder may hold after the refused and the accepted writes
  // above.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// The head a listing gives for `rel` (null when it lists no such note).
json listed_head(const json& listing, const std::string& rel) {
  for (const auto& note : listing[0]) {
    if (note["rel"] == rel) return note["head"];
  }
  return nullptr;
}

TEST(ListHeads, FilesUnchangedSinceTheLastListingAreAnsweredFromItsCache) {
  TempDir dir;
  TestHost th(dir.path());
  const fs::path& cache = th.host.state.heads_cache_file;
  write(th.root() / "a.md", "---\ntitle: A\n---\nalpha");
  write(th.root() / "nb/b.md", "beta");
  write(th.root() / "nb/c.md", "gamma");
  fs::create_directories(th.root() / "empty");

  auto first = th.call("list_heads");
  ASSERT_TRUE(first.is_ok());
  const std::string first_text = std::move(first).json_text();
  // Listed again from the cache: the same answer, byte for byte.
  EXPECT_EQ(th.call("list_heads").json_text(), first_text);
  ASSERT_TRUE(fs::exists(cache));

  // A file rewritten with the same size and its old time is taken for unchanged: the
  // cache answered without opening it. Its time or its size changed, it is read again.
  struct stat before {};
  // Both times are taken before the rewrite, with their nanoseconds, so that they can be put back
  // exactly.
  ASSERT_EQ(::stat((th.root() / "a.md").c_str(), &before), 0);
  write(th.root() / "a.md", "---\ntitle: A\n---\nALPHA");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (th.root() / "a.md").c_str(), times, 0), 0);
  // The file says ALPHA now; the old "alpha" can only come from the cache.
  EXPECT_EQ(listed_head(th.call("list_heads").value(), "a.md"), "---\ntitle: A\n---\nalpha");
  // Five seconds later with the size unchanged: the time alone must make the store read the note
  // again.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (th.root() / "a.md").c_str(), later, 0), 0);
  EXPECT_EQ(listed_head(th.call("list_heads").value(), "a.md"), "---\ntitle: A\n---\nALPHA");
  write(th.root() / "nb/b.md", "beta, longer");
  ::utimensat(AT_FDCWD, (th.root() / "nb/b.md").c_str(), times, 0);
  EXPECT_EQ(listed_head(th.call("list_heads").value(), "nb/b.md"), "beta, longer");

  // Notes gone or new since are so in the listing, and the cache follows.
  fs::remove(th.root() / "nb/c.md");
  write(th.root() / "nb/d.md", "delta");
  auto now = th.call("list_heads").value();
  EXPECT_TRUE(listed_head(now, "nb/c.md").is_null());
  EXPECT_EQ(listed_head(now, "nb/d.md"), "delta");
  EXPECT_EQ(now[1], json({"empty", "nb"}));
  // This answer can draw on the cache updated by the call before, and must agree with it.
  EXPECT_EQ(th.call("list_heads").value(), now);

  // A cache changed by anything else is no cache: every note is read. (The file is
  // rewritten with its time and size kept, so only the cache could answer its old head.)
  store::wait_for_cache_writes();
  // Taken after the pending write is done, so this is a complete cache, one that holds ALPHA for
  // a.md under the time in `later`.
  std::string text = test::read(cache);
  write(th.root() / "a.md", "---\ntitle: A\n---\nalpha");
  ::utimensat(AT_FDCWD, (th.root() / "a.md").c_str(), later, 0);
  // The control for the loop below: with the cache intact the old head is given, although the file
  // holds "alpha" again.
  EXPECT_EQ(listed_head(th.call("list_heads").value(), "a.md"), "---\ntitle: A\n---\nALPHA");
  // The end cut off, a line added, a head changed, a rel changed and plain garbage. The two
  // replacements keep the length, so a check of the size alone would not notice them.
  for (std::string spoilt : {text.substr(0, text.size() - 3), text + "9 9 {\"rel\":\"x.md\"}\n",
                             std::string(text).replace(text.find("ALPHA"), 5, "OMEGA"),
                             std::string(text).replace(text.find("\"nb/b.md\""), 9, "\"nb/x.md\""), std::string("garbage")}) {
    // The listing of the round before may still be writing its cache, which could land on top of
    // the spoilt one.
    store::wait_for_cache_writes();
    write(cache, spoilt);
    auto listing = th.call("list_heads").value();
    // ALPHA or OMEGA here would mean that a spoilt cache was believed; "alpha" is in the file
    // alone.
    EXPECT_EQ(listed_head(listing, "a.md"), "---\ntitle: A\n---\nalpha");
    // a.md, nb/b.md and nb/d.md. The x.md of the added line must not turn up as a fourth.
    EXPECT_EQ(listing[0].size(), 3u);
  }
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// A command that takes its argument as the request's body.
Outcome send_body(const TestHost& th, std::string command, std::string body) {
  Call c;
  c.command = std::move(command);
  c.raw_body = true;
  c.body = std::move(body);
  return dispatch(th.host, c);
}

// The body is the build's name on the first line, then a line for each pack: the note's time in
// milliseconds, a space, and the pack as JSON.
Outcome send_packs(const TestHost& th, std::string body) { return send_body(th, "write_heads_packs", std::move(body)); }

// A note of a heads listing, with or without packs before its notes.
json listed_note(const json& listing, const std::string& rel) {
  // With packs, the answer begins with an object that counts them, and the notes are part 4;
  // without packs, part 0 is the array of notes itself.
  for (const auto& note : listing[listing[0].is_object() ? 4 : 0]) {
    if (note["rel"] == rel) return note;
  }
  return nullptr;
}

TEST(ListHeads, PacksThePageSentComeBackInPlaceOfTheirHeadsForTheSameBuildOnly) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "a.md", "---\ntitle: A\n---\nalpha");
  write(th.root() / "b c.md", "beta");
  write(th.root() / "d.md", "delta");
  auto first = th.call("list_heads", {{"packs", "build-1"}}).value();
  const std::uint64_t a_ms = listed_note(first, "a.md")["modified_ms"];
  const std::uint64_t b_ms = listed_note(first, "b c.md")["modified_ms"];
  const std::uint64_t d_ms = listed_note(first, "d.md")["modified_ms"];
  // The build is named but has sent no packs yet, so the answer has the plain shape of notes and
  // folders.
  EXPECT_EQ(first.size(), 2u);

  // A pack is a pair: an excerpt or null, then the note's record, which begins with its rel and
  // its time. The escaped quotes make the excerpt longer in the text than as a value, which
  // matters for the offsets checked below.
  const std::string pack_a = R"(["alpha \"q\"",["a.md",)" + std::to_string(a_ms) + R"(,1,"A"]])";
  const std::string pack_d = R"([null,["d.md",)" + std::to_string(d_ms) + "]]";
  const std::string pack_b = R"([null,["b c.md",)" + std::to_string(b_ms + 1) + "]]";
  // A pack of another time than the head's is not kept.
  auto kept = send_packs(th, "build-1\n" + std::to_string(a_ms) + " " + pack_a + "\n" + std::to_string(b_ms + 1) + " " + pack_b + "\n" +
                                 std::to_string(d_ms) + " " + pack_d + "\n");
  ASSERT_TRUE(kept.is_ok()) << kept.error();
  // Three were sent and two kept: the pack with the wrong time is passed over without failing the
  // others.
  EXPECT_EQ(kept.value(), 2);

  auto again = th.call("list_heads", {{"packs", "build-1"}});
  const std::string again_text = again.json_text();
  auto listing = again.value();
  // The packs go first, in the order of the walk that kept them: their fields, where each
  // excerpt starts in its line, and the excerpts, each on a line of its own. Then the notes
  // without one, the folders, and the places in this walk of the notes answered by a pack,
  // with which pack each one is.
  ASSERT_EQ(listing.size(), 8u) << again_text;
  EXPECT_EQ(listing[0], json({{"packs", 2}}));
  EXPECT_EQ(listing[4].size(), 1u);
  EXPECT_EQ(listing[4][0]["head"], "beta");
  EXPECT_EQ(listing[5], first[1]);
  std::vector<std::string> order;
  // The first listing had no packs, so its notes are in the order of the walk. The places in the
  // later answers count along this order.
  for (const auto& note : first[0]) order.push_back(note["rel"]);
  auto place_of = [&](const std::string& rel) { return static_cast<int>(std::find(order.begin(), order.end(), rel) - order.begin()); };
  std::vector<std::pair<int, json>> packed = {{place_of("a.md"), json::parse(pack_a)}, {place_of("d.md"), json::parse(pack_d)}};
  // Sorted by place because the order in which a folder gives its files is not fixed: d.md may
  // come before a.md, and the expected arrays have to follow.
  std::sort(packed.begin(), packed.end());
  EXPECT_EQ(listing[6], json::array({packed[0].first, packed[1].first}));
  EXPECT_EQ(listing[7], json::array({0, 1}));
  EXPECT_EQ(listing[1], json::array({packed[0].second[1], packed[1].second[1]}));
  EXPECT_EQ(listing[3], json::array({packed[0].second[0], packed[1].second[0]}));
  const std::string excerpts = packed[0].first == place_of("a.md") ? R"(["alpha \"q\"",null])" : R"([null,"alpha \"q\""])";
  // The excerpts must stand on one line exactly as they were sent, with the array of notes
  // starting right after, since the offsets in part 2 count characters of this line.
  ASSERT_NE(again_text.find("\n" + excerpts + ",\n[\n"), std::string::npos) << again_text;
  for (size_t i = 0; i < 2; ++i) {
    // With a.md first the offsets are 1 and 15: the bracket, then 13 characters of excerpt and a
    // comma. To find where a string ends, the search for a comma or bracket starts from a quote
    // after the opening one; that is enough because this excerpt contains neither.
    size_t at = listing[2][i];
    EXPECT_EQ(json::parse(excerpts.substr(at, excerpts.find_first_of(",]", at + (excerpts[at] == '"' ? excerpts.find('"', at + 1) - at : 0)) - at)),
              packed[i].second[0]);
  }
  // Another build gets the heads without packs; a note changed since gets its new head alone.
  for (const auto& other : {th.call("list_heads", {{"packs", "build-2"}}).value(), th.call("list_heads").value()}) {
    EXPECT_EQ(other.size(), 2u);
    EXPECT_EQ(listed_note(other, "a.md")["head"], "---\ntitle: A\n---\nalpha");
  }
  write(th.root() / "a.md", "---\ntitle: A2\n---\nalpha, again");
  auto changed = th.call("list_heads", {{"packs", "build-1"}}).value();
  ASSERT_EQ(changed.size(), 8u);
  // The changed note joins "b c.md" among those given with a head; its pack was for the old file.
  EXPECT_EQ(changed[4].size(), 2u);
  EXPECT_EQ(listed_note(changed, "a.md")["head"], "---\ntitle: A2\n---\nalpha, again");
  EXPECT_EQ(changed[6], json::array({place_of("d.md")}));
  ASSERT_EQ(changed[7].size(), 1u);
  // The pack is looked up through its number in part 7 and not taken to be the first, so the test
  // does not care whether the old pack of a.md is still sent.
  EXPECT_EQ(changed[1][changed[7][0].get<size_t>()], json::parse(pack_d)[1]);

  // Packs that are not the page's records of listed notes are refused whole.
  const std::string ms = std::to_string(b_ms) + " ";
  const std::string record_b = "[\"b c.md\"," + std::to_string(b_ms) + "]";
  // Each breaks one rule: the shape of the pair, no spaces between its parts, an excerpt that is
  // text or null, a record that is an array with the rel first, a numeric time, a build name
  // without spaces. In the case with b_ms + 5 the time before the pack differs from the one in its
  // record, so the call fails; earlier both said b_ms + 1, and the pack was merely passed over.
  for (std::string bad : {std::string("no build\n"), "build-1\n" + ms + "[null,[\"b c.md\"", "build-1\n" + ms + "[1]",
                          "build-1\n" + ms + record_b, "build-1\n" + ms + "[1," + record_b + "]", "build-1\n" + ms + "[ null," + record_b + "]",
                          "build-1\n" + ms + "[null," + record_b + ",2]", "build-1\n" + ms + "[null," + record_b + " ]",
                          "build-1\n" + ms + "[null,{\"rel\":\"b c.md\",\"modified_ms\":" + std::to_string(b_ms) + "}]",
                          "build-1\n" + ms + "[null,[" + std::to_string(b_ms) + ",\"b c.md\"]]",
                          "build-1\n" + std::to_string(b_ms + 5) + " [null," + record_b + "]", std::string("build-1\nx []"),
                          std::string("bu ild\n")}) {
    EXPECT_FALSE(send_packs(th, bad).is_ok()) << bad;
  }
  // None of the refused bodies left a pack behind, so the note still comes with its head.
  EXPECT_EQ(listed_note(th.call("list_heads", {{"packs", "build-1"}}).value(), "b c.md")["head"], "beta");
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// The body is a first line with the build's name, a space and the library's stamp, then the screen
// as a JSON object.
Outcome send_screen(const TestHost& th, std::string body) { return send_body(th, "write_first_screen", std::move(body)); }

// Sets the access and the modified time to a whole second. A failed ASSERT leaves this helper
// only, and the test that called it goes on.
void set_time(const fs::path& file, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The page computes the same stamp from a listing (web/platform/stamp.test.ts holds this value too).
TEST(FirstScreen, TheStampOfALibraryIsItsNotesTimesAndItsFolders) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "دفتر/ب.md", "beta");
  fs::create_directories(th.root() / "empty");
  write(th.root() / "notes.txt", "not a note");
  write(th.root() / ".git/x.md", "hidden");
  // The stamp takes in the note's time, so the time has to be fixed for the constant below to
  // hold.
  set_time(th.root() / "دفتر/ب.md", 1'700'000'001);
  // As the listing lists them: the same note, time and folders.
  auto listing = th.call("list_heads").value();
  ASSERT_EQ(listing[0].size(), 1u);
  EXPECT_EQ(listing[0][0]["modified_ms"], 1'700'000'001'000);
  EXPECT_EQ(listing[1], json({"empty", "دفتر"}));
  // The temporary root has another path at each run, so the stamp can depend only on what lies
  // inside it. The text file and the hidden note are left out, as in the listing.
  EXPECT_EQ(store::library_stamp(th.root()), "1-c1c999117837cd39");
}

TEST(FirstScreen, IsAnsweredWithItsBuildOnlyWhileTheLibraryIsUnchanged) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "a.md", "---\ntitle: A\n---\nalpha");
  write(th.root() / "nb/b.md", "beta");
  const std::string screen = R"({"total":2,"cards":[]})";
  auto kept = send_screen(th, "build-1 " + store::library_stamp(th.root()) + "\n" + screen);
  ASSERT_TRUE(kept.is_ok()) << kept.error();
  const json answer = {{"build", "build-1"}, {"screen", json::parse(screen)}};
  auto read = [&] { return th.call("first_screen").value(); };
  EXPECT_EQ(read(), answer);

  // Any change a listing would show: a note's time, a note added or gone, a folder added.
  struct Change {
    // `undo` must bring back the very state the screen was kept for, times included, or the check
    // after it would fail.
    const char* what;
    std::function<void()> make, undo;
  };
  const fs::path a = th.root() / "a.md";
  struct stat before {};
  ASSERT_EQ(::stat(a.c_str(), &before), 0);
  // The first undo uses the times from stat and not set_time, which would lose the nanoseconds. A
  // note is taken away by renaming it to a name without .md: the file keeps its modified time, so
  // renaming it back restores the same stamp.
  const std::vector<Change> changes = {
      {"a note's time", [&] { set_time(a, before.st_mtim.tv_sec + 7); }, [&] {
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, a.c_str(), times, 0);
       }},
      {"a note added", [&] { write(th.root() / "nb/c.md", "gamma"); }, [&] { fs::remove(th.root() / "nb/c.md"); }},
      {"a note gone", [&] { fs::rename(th.root() / "nb/b.md", th.root() / "b.keep"); },
       [&] { fs::rename(th.root() / "b.keep", th.root() / "nb/b.md"); }},
      {"a folder added", [&] { fs::create_directories(th.root() / "new"); }, [&] { fs::remove(th.root() / "new"); }},
  };
  for (const auto& change : changes) {
    change.make();
    EXPECT_TRUE(read().is_null()) << change.what;
    change.undo();
    // The same answer returns without being sent again: a stamp that does not match hides the kept
    // screen but does not delete it.
    EXPECT_EQ(read(), answer) << change.what;
  }

  // What is not a first screen is not kept, and a damaged file is no screen.
  for (const std::string& bad : Strings{screen, "build-1\n" + screen, "bad name! 3-x\n" + screen, "build-1 3-x\n[1]", "build-1 \n{}"}) {
    EXPECT_FALSE(send_screen(th, bad).is_ok()) << bad;
  }
  EXPECT_EQ(read(), answer);
  // Build and stamp are right here, so it is the cut JSON alone that makes this no screen.
  write(th.host.state.first_screen_file, "build-1 " + store::library_stamp(th.root()) + "\n{\"cut\":");
  EXPECT_TRUE(read().is_null());
}

// A note the listing leaves out (here not UTF-8) is no note of the page's, yet a file
// a start's stamp counts: the screen is kept under the files' stamp all the same.
TEST(FirstScreen, IsKeptForALibraryWithNotesTheListingLeavesOut) {
  TempDir dir;
  TestHost th(dir.path());
  write(th.root() / "a.md", "alpha");
  // The byte e9 opens a longer UTF-8 sequence, and the file ends right there, so the listing
  // passes the note over while its folder nb is still listed.
  write(th.root() / "nb/latin1.md", std::string("caf\xe9"));
  set_time(th.root() / "a.md", 1'700'000'001);
  ASSERT_EQ(th.call("list_heads").value()[0].size(), 1u);
  // The page's stamp of its listing: that of a library of what it listed alone.
  TempDir listed;
  write(listed.path() / "a.md", "alpha");
  // Folders are part of the stamp, so the twin library needs an empty nb to match what the page
  // saw.
  fs::create_directories(listed.path() / "nb");
  set_time(listed.path() / "a.md", 1'700'000'001);
  const std::string page = store::library_stamp(listed.path());
  // The two stamps differ even with nothing changed, so comparing the page's stamp with that of
  // the files can't be the whole check when a screen is sent.
  ASSERT_NE(page, store::library_stamp(th.root()));
  const std::string screen = R"({"total":1,"cards":[]})";
  auto read = [&] { return th.call("first_screen").value(); };

  // A listing of the library before a note came is kept for no start.
  write(th.root() / "nb/c.md", "gamma");
  // The call succeeds although the screen will not be given to any start: c.md is a note the
  // listing would take, and the page's stamp does not cover it.
  ASSERT_TRUE(send_screen(th, "build-1 " + page + "\n" + screen).is_ok());
  // Removed before reading, so the library is again the one the page listed. The null then shows
  // that the screen was not kept for that state either.
  fs::remove(th.root() / "nb/c.md");
  EXPECT_TRUE(read().is_null());

  ASSERT_TRUE(send_screen(th, "build-1 " + page + "\n" + screen).is_ok());
  // The same body as before, sent while the page's listing is still true: now it is kept, and the
  // stamp of the files is what later reads are compared with.
  EXPECT_EQ(read(), json({{"build", "build-1"}, {"screen", json::parse(screen)}}));
  // The note left out changes: whether the listing would take it now is not known.
  set_time(th.root() / "nb/latin1.md", 1'700'000'009);
  EXPECT_TRUE(read().is_null());
}

}  // namespace
}  // namespace tavlo
