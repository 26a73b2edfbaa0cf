// Backups through the real bridge: stamp check, full copy, retention, failures.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backups/backups.hpp"
#include "backups/retention.hpp"
#include "support.hpp"

namespace tavlo::test {
namespace {

const std::string kStamp = "20261108-200000";
// Must stay below kStamp: globals of one source file are initialised in the order they are
// defined. A backup made with kStamp is expected to carry this name, both in the reply and on
// disk.
const std::string kName = "TAVLO-" + kStamp;

// Every entry directly in `dir`, hidden ones included, sorted; empty when missing.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder sets `ec`, so the body never runs and the result stays empty. The overloads
  // taking an error code are what keep this from throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  // Directory order is unspecified, and the tests compare the result with literal lists.
  std::sort(out.begin(), out.end());
  return out;
}

// Regular files under `dir` (links not followed): rel -> content.
std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    // is_regular_file() looks through a link to its target, so the is_symlink() test is what keeps
    // links out. Empty folders leave no trace in the map; tests that care about them check them
    // separately.
    if (e.is_regular_file() && !e.is_symlink()) out[fs::relative(e.path(), dir).string()] = read(e.path());
  }
  return out;
}

// A refused backup is recorded as a non-fatal failure and answers a null json, so a caller
// comparing the reply with an expected value fails as well and the test goes on.
json backup(const TestHost& th, const std::string& stamp, std::uint64_t keep) {
  auto r = th.call("backup_now", {{"stamp", stamp}, {"keep", keep}});
  EXPECT_TRUE(r.is_ok()) << r.error();
  return r.is_ok() ? r.value() : json();
}

json list(const TestHost& th) {
  auto r = th.call("list_backups");
  EXPECT_TRUE(r.is_ok()) << r.error();
  return r.value();
}

void make_backup_folders(const TestHost& th, const std::vector<std::string>& names) {
  // Written straight to disk, not through the bridge, so a test can plant names of any shape,
  // hidden ones and names without the TAVLO prefix included. Each folder's a.md holds the folder's
  // own name.
  for (const auto& n : names) write(th.host.state.backups_dir / n / "a.md", n);
}

TEST(Backups, RefusesBadStampsBeforeWritingAnything) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "a.md", "a");
  // One kind of bad stamp each: a space, a slash, a way up, dots, underscores, nothing at all, and
  // letters outside ASCII. Digits with a hyphen, as in kStamp, pass.
  for (std::string stamp : {"20261108 200000", "2026/1108", "../x", "2026.11.08", "2026_11_08", "", "\xC3\xA9t\xC3\xA9"}) {
    auto r = th.call("backup_now", {{"stamp", stamp}, {"keep", 10}});
    ASSERT_FALSE(r.is_ok()) << stamp;
    EXPECT_EQ(r.error(), "invalid backup name") << stamp;
  }
  // One host serves the whole loop, so a single stamp that got past the check would have left this
  // folder behind.
  EXPECT_FALSE(fs::exists(th.host.state.backups_dir));
}

TEST(Backups, BridgeRejectsBadArgumentsBeforeRunning) {
  TempDir tmp;
  TestHost th(tmp.path());
  // A fraction, a negative number, a number sent as text, and no stamp at all. These stop while
  // the arguments are decoded, so the error names the command instead of saying "invalid backup
  // name".
  for (json args : {json{{"stamp", kStamp}, {"keep", 3.5}}, json{{"stamp", kStamp}, {"keep", -1}},
                    json{{"stamp", kStamp}, {"keep", "10"}}, json{{"keep", 10}}}) {
    auto r = th.call("backup_now", args);
    ASSERT_FALSE(r.is_ok()) << args.dump();
    EXPECT_NE(r.error().find("backup_now"), std::string::npos) << r.error();
  }
  EXPECT_FALSE(fs::exists(th.host.state.backups_dir));
}

TEST(Backups, CopiesTheNotesRootAndCountsFiles) {
  TempDir tmp;
  TestHost th(tmp.path());
  for (auto rel : {"inbox/welcome.md", "dev-log/2026-11-08.md", "snippets/bash.md", "templates/meeting.md", "todo.md"}) {
    // Each note holds its own path, so two files swapped in the copy would show up in the
    // comparison below.
    write(th.root() / rel, std::string("# ") + rel + "\n");
  }
  // An empty folder must be copied but not counted: the reply below says 5 files, the five notes
  // above.
  fs::create_directories(th.root() / "empty-notebook");

  EXPECT_EQ(backup(th, kStamp, 10), (json{{"name", kName}, {"files", 5}}));
  fs::path copy = th.host.state.backups_dir / kName;
  EXPECT_EQ(files_under(copy), files_under(th.root()));
  EXPECT_TRUE(fs::is_directory(copy / "empty-notebook"));
  EXPECT_EQ(list(th), json::array({kName}));
}

TEST(Backups, CopiesHiddenEntriesAndFollowsLinksWithoutLooping) {
  TempDir tmp;
  TestHost th(tmp.path());
  const fs::path& root = th.root();
  // The length is given because the bytes include zeros: built from the literal alone, the string
  // would end at the first one, after 8 of its 11 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0", 11);
  write(root / ".trash/old.md", "old");
  write(root / ".git/HEAD", "ref: refs/heads/main\n");
  write(root / ".git/objects/ab/cdef", std::string("\0\1\2", 3));
  write(root / ".hidden", "h");
  write(root / "inbox/assets/shot.png", png);
  write(tmp / "elsewhere/shared/n.md", "shared");
  fs::create_directory_symlink(tmp / "elsewhere/shared", root / "linked");
  // A relative link target is resolved from the folder holding the link, so this one points at
  // root/inbox/assets/shot.png.
  fs::create_symlink("inbox/assets/shot.png", root / "shot-link.png");
  fs::create_directory_symlink(".", root / "loop");     // back to the root
  fs::create_directory_symlink("..", root / "inbox/up");  // back to the root from below
  fs::permissions(root / ".hidden", fs::perms(0600));
  fs::permissions(root / ".trash/old.md", fs::perms(0444));
  // Forty days back, so a copy that merely got the current time cannot match by chance.
  fs::last_write_time(root / ".git/HEAD", fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));

  // Five regular files in the root (old.md, HEAD, cdef, .hidden, shot.png), plus n.md reached
  // through `linked` and the picture reached again through shot-link.png. The two looping links
  // add nothing.
  EXPECT_EQ(backup(th, kStamp, 10)["files"], 7);
  fs::path copy = th.host.state.backups_dir / kName;
  EXPECT_EQ(files_under(copy), (std::map<std::string, std::string>{
                                   {".git/HEAD", "ref: refs/heads/main\n"},
                                   {".git/objects/ab/cdef", std::string("\0\1\2", 3)},
                                   {".hidden", "h"},
                                   {".trash/old.md", "old"},
                                   {"inbox/assets/shot.png", png},
                                   {"linked/n.md", "shared"},
                                   {"shot-link.png", png},
                               }));
  EXPECT_FALSE(fs::is_symlink(copy / "linked"));
  // symlink_status() looks at the entry itself. A plain exists() follows links, so it would also
  // answer false for a copied link whose target is missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "loop")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "inbox/up")));
  EXPECT_EQ(fs::status(copy / ".hidden").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(copy / ".trash/old.md").permissions(), fs::perms(0444));
  EXPECT_EQ(fs::last_write_time(copy / ".git/HEAD"), fs::last_write_time(root / ".git/HEAD"));
}

TEST(Backups, LinkToTheBackupsFolderDoesNotCopyTheCopyInProgress) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "a.md", "a");
  fs::create_directories(th.host.state.backups_dir);
  // Puts the destination of every copy inside its own source: a walk that follows links meets the
  // folder it is writing to.
  fs::create_directory_symlink(th.host.state.backups_dir, th.root() / "backups");

  // While the first copy runs, the backups folder holds no finished backup, so a.md in the root is
  // the only file to count. Stamps need not look like dates: "1" will do.
  EXPECT_EQ(backup(th, "1", 10)["files"], 1);
  // The second copy takes in the first backup through the link, and nothing more.
  EXPECT_EQ(backup(th, "2", 10)["files"], 2);
  EXPECT_EQ(files_under(th.host.state.backups_dir / "TAVLO-2"),
            (std::map<std::string, std::string>{{"a.md", "a"}, {"backups/TAVLO-1/a.md", "a"}}));
}

TEST(Backups, RetentionKeepsTheNewestBackups) {
  std::vector<std::string> ten;
  // Pads the number to two digits, giving names from ...-000001 to ...-000010. Unpadded, the tenth
  // would sort before the second, and name order would no longer be age order.
  for (int i = 1; i <= 10; ++i) ten.push_back("TAVLO-20260101-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::uint64_t keep;
    std::vector<std::string> after;
  };
  // Drops the oldest, ten[0], and adds the new backup at the end, where it belongs in sorted
  // order: November comes after January of the same year.
  std::vector<std::string> nine_newest(ten.begin() + 1, ten.end());
  nine_newest.push_back(kName);
  // The new backup counts towards `keep`. Ten present plus the new one make 11, so with keep 10
  // one goes; with keep 0 all three earlier ones go and the new one stays. In the third case "B"
  // sorts before "T", so of three backups the Brindlet one is removed.
  const Case cases[] = {
      {"ten present, keep 10: the oldest goes", ten, 10, nine_newest},
      {"keep 0 acts as 1", {ten[0], ten[1], ten[2]}, 0, {kName}},
      {"older-name backups sort first and go first",
       {"Brindlet-20250101-000000", ten[0]},
       2,
       {ten[0], kName}},
      {"fewer than keep: nothing goes", {ten[0], ten[1]}, 10, {ten[0], ten[1], kName}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    TestHost th(tmp.path());
    write(th.root() / "a.md", "a");
    make_backup_folders(th, c.present);
    // Two entries retention must leave alone even with keep at its lowest: a folder without a
    // backup prefix, and a plain file whose name has one.
    fs::create_directories(th.host.state.backups_dir / "old-copies");
    write(th.host.state.backups_dir / "TAVLO-x.zip", "zip");

    backup(th, kStamp, c.keep);
    EXPECT_EQ(list(th), json(c.after)) << c.what;
    EXPECT_TRUE(fs::is_directory(th.host.state.backups_dir / "old-copies")) << c.what;
    EXPECT_EQ(read(th.host.state.backups_dir / "TAVLO-x.zip"), "zip") << c.what;
    auto all = entries(th.host.state.backups_dir);
    // The 2 are old-copies and TAVLO-x.zip. entries() also returns hidden names, so a backup
    // renamed for deletion but not yet deleted would raise the count.
    EXPECT_EQ(all.size(), c.after.size() + 2) << c.what;  // no hidden leftovers
  }
}

TEST(Backups, ListIsByteWiseAndIgnoresOtherEntries) {
  TempDir tmp;
  TestHost th(tmp.path());
  // Listing before any backup exists answers an empty array, and asking must not create the
  // folder.
  EXPECT_EQ(list(th), json::array());
  EXPECT_FALSE(fs::exists(th.host.state.backups_dir));

  make_backup_folders(th, {"TAVLO-b", "TAVLO-B", "TAVLO-9", "TAVLO-10", "Brindlet-z", "old-copies", ".TAVLO-hidden"});
  write(th.host.state.backups_dir / "TAVLO-x.zip", "zip");
  // '1' is below '9', so TAVLO-10 comes before TAVLO-9, and capital 'B' is below small 'b'. The
  // expected order is neither numeric nor case-blind. The hidden folder, old-copies and the zip
  // file are absent.
  EXPECT_EQ(list(th), json::array({"Brindlet-z", "TAVLO-10", "TAVLO-9", "TAVLO-B", "TAVLO-b"}));
}

TEST(Backups, OpenBackupsCreatesTheFolderAndOpensIt) {
  TempDir tmp;
  TestHost th(tmp.path());
  auto r = th.call("open_backups");
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), nullptr);
  EXPECT_TRUE(fs::is_directory(th.host.state.backups_dir));
  // Exactly one folder was passed to the opener, and it is the backups folder.
  EXPECT_EQ(th.opened, std::vector<fs::path>{th.host.state.backups_dir});

  // The folder exists by now, so the failure below can only come from the opener. ENOENT is 2 on
  // Linux, which gives the number in the text.
  th.host.open_folder = [](const fs::path&) { return std::error_code(ENOENT, std::generic_category()); };
  r = th.call("open_backups");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(Backups, OpenBackupsReportsAFolderThatCannotBeCreated) {
  TempDir tmp;
  TestHost th(tmp.path());
  // With a plain file in the parent's place, creating the folder below it fails with ENOTDIR,
  // which is 20. The opener must then not be called at all.
  write(th.host.state.backups_dir.parent_path(), "a file where the data folder belongs");
  auto r = th.call("open_backups");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_TRUE(th.opened.empty());
}

// Fifos, sockets and links that lead nowhere hold no notes: they are left out
// and the backup goes on.
TEST(Backups, OddEntriesAreLeftOutAndTheBackupSucceeds) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "inbox/a.md", "a");
  write(th.root() / "top.md", "top");
  // Opening a fifo for reading normally blocks until something opens it for writing, so a copy
  // that tried to read this one would hang rather than fail.
  ASSERT_EQ(::mkfifo((th.root() / "inbox/pipe.md").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((tmp / "far-pipe").c_str(), 0644), 0);
  // The fifo lies outside the root and is seen only through the link, so the type has to be judged
  // on what the link leads to.
  fs::create_symlink(tmp / "far-pipe", th.root() / "link-to-pipe");
  fs::create_symlink("gone.md", th.root() / "inbox/ghost.md");
  fs::create_symlink("self", th.root() / "self");  // a link to itself leads nowhere either
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = (th.root() / "inbox/sock").string();
  // sun_path is a small fixed array, and strcpy() below needs room for the closing zero byte too,
  // hence strictly less. A very long temporary path stops the test here.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  // Binding is what creates the socket's entry in the inbox folder. Closing the descriptor later
  // does not remove that entry.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  make_backup_folders(th, {"TAVLO-1"});

  // The reply is checked only after the socket is closed, because a failed ASSERT returns from the
  // test at once. With keep 1, TAVLO-1 must go, which shows that the run got as far as retention.
  auto r = th.call("backup_now", {{"stamp", kStamp}, {"keep", 1}});
  ::close(sock);
  ASSERT_TRUE(r.is_ok()) << r.error();
  EXPECT_EQ(r.value(), (json{{"name", kName}, {"files", 2}}));
  EXPECT_EQ(entries(th.host.state.backups_dir), std::vector<std::string>{kName});
  EXPECT_EQ(entries(th.host.state.backups_dir / kName / "inbox"), std::vector<std::string>{"a.md"});
  EXPECT_EQ(entries(th.host.state.backups_dir / kName), (std::vector<std::string>{"inbox", "top.md"}));
}

// A regular file that cannot be read, where the test can make one: as root every
// mode bit is ignored, so a kernel file that refuses its read stands in.
std::optional<std::string> make_unreadable_file(const fs::path& at) {
  if (::geteuid() != 0) {
    write(at, "secret");
    fs::permissions(at, fs::perms::none);
    return "Permission denied (os error 13)";
  }
  const fs::path refuses = "/sys/class/net/lo/speed";
  int fd = ::open(refuses.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  char byte;
  // Probes first, since not every system refuses this read. errno is read right after the failing
  // call, before close() can change it.
  bool refused = ::read(fd, &byte, 1) < 0 && errno == EINVAL;
  ::close(fd);
  if (!refused) return std::nullopt;
  // The backup follows links to files, so copying `at` ends in reading the kernel's file.
  fs::create_symlink(refuses, at);
  return "Invalid argument (os error 22)";
}

// A copy that fails half-way leaves no backup behind and prunes nothing.
TEST(Backups, FailedCopyLeavesNoBackupAndPrunesNothing) {
  const std::vector<std::string> earlier = {"TAVLO-1", "TAVLO-2", "TAVLO-3"};
  TempDir tmp;
  TestHost th(tmp.path());
  // Readable files around the unreadable one make it likely that part of the copy is already
  // written when the failure comes. The order is not certain: a directory need not be read by
  // name.
  for (int i = 0; i < 40; ++i) write(th.root() / ("inbox/n" + std::to_string(i) + ".md"), "n");
  write(th.root() / "top.md", "top");
  auto error = make_unreadable_file(th.root() / "inbox/zz-unreadable.md");
  if (!error) GTEST_SKIP() << "no way to make an unreadable file here";
  make_backup_folders(th, earlier);

  auto r = th.call("backup_now", {{"stamp", kStamp}, {"keep", 1}});
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error(), *error);
  // With keep 1, any pruning would have removed at least two of these three. The comparison
  // includes hidden names, so a half-made copy left behind would fail it too.
  EXPECT_EQ(entries(th.host.state.backups_dir), earlier);
}

// Retention renames a backup to a hidden name before deleting it: stopped after
// the rename (the remover here does nothing, as a kill would), the list no longer
// shows it, and the next start clears what is left.
TEST(Backups, APruneStoppedAfterItsRenameIsNotListedAndIsClearedLater) {
  TempDir tmp;
  TestHost th(tmp.path());
  const fs::path& dir = th.host.state.backups_dir;
  make_backup_folders(th, {"Brindlet-0", "TAVLO-1", "TAVLO-2"});
  std::vector<fs::path> retired;
  // Called directly, so that the remover can be replaced. Keeping 1 of 3 retires Brindlet-0 and
  // TAVLO-1; the paths handed over are the new, hidden ones.
  backups::prune(dir, 1, [&](const fs::path& p) { retired.push_back(p); });

  EXPECT_EQ(list(th), json::array({"TAVLO-2"}));
  ASSERT_EQ(retired.size(), 2u);
  for (const auto& p : retired) {
    // The renamed folder stays beside the backups, where remove_leftovers() looks for it, and
    // still has its contents.
    EXPECT_EQ(p.parent_path(), dir);
    EXPECT_TRUE(backups::is_work_name(p.filename().native())) << p;
    EXPECT_TRUE(fs::exists(p / "a.md")) << p;
  }
  // Too young: an instance still running might own it.
  backups::remove_leftovers(dir, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  EXPECT_EQ(entries(dir).size(), 3u);
  // With the cutoff in the future everything is old enough, yet TAVLO-2 stays: age alone is not
  // enough, the name must also be a work name.
  backups::remove_leftovers(dir, fs::file_time_type::clock::now() + std::chrono::minutes(1));
  EXPECT_EQ(entries(dir), std::vector<std::string>{"TAVLO-2"});
}

TEST(Backups, SameStampTwiceCopiesOverTheFirst) {
  TempDir tmp;
  TestHost th(tmp.path());
  write(th.root() / "a.md", "one");
  write(th.root() / "b.md", "two");
  backup(th, kStamp, 10);

  write(th.root() / "a.md", "ONE");
  fs::remove(th.root() / "b.md");
  write(th.root() / "c.md", "three");
  // Counts what this run copied, a.md and c.md. The folder ends up with three files, because b.md
  // from the first run is not removed.
  EXPECT_EQ(backup(th, kStamp, 10), (json{{"name", kName}, {"files", 2}}));
  EXPECT_EQ(files_under(th.host.state.backups_dir / kName),
            (std::map<std::string, std::string>{{"a.md", "ONE"}, {"b.md", "two"}, {"c.md", "three"}}));
  EXPECT_EQ(entries(th.host.state.backups_dir), std::vector<std::string>{kName});

  // A failing second copy of the same stamp leaves the first one as it was.
  if (!make_unreadable_file(th.root() / "unreadable")) GTEST_SKIP() << "no way to make an unreadable file here";
  // If the copy wrote straight into the existing backup, this text could turn up there before the
  // unreadable file stopped it.
  write(th.root() / "a.md", "changed again");
  auto r = th.call("backup_now", {{"stamp", kStamp}, {"keep", 10}});
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(files_under(th.host.state.backups_dir / kName),
            (std::map<std::string, std::string>{{"a.md", "ONE"}, {"b.md", "two"}, {"c.md", "three"}}));
  EXPECT_EQ(entries(th.host.state.backups_dir), std::vector<std::string>{kName});
}

}  // namespace
}  // namespace tavlo::test
