// The bridge: path checks, argument decoding, the raw image request and the lanes commands run in.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>

#include <utf8.h>

#include "bridge/errors.hpp"
#include "bridge/executor.hpp"
#include "bridge/raw_request.hpp"
#include "bridge/rel.hpp"
#include "support.hpp"

namespace tavlo {
namespace {

using test::TempDir;
using test::TestHost;

// Checks is_valid_utf8() in two ways: hand-picked sequences with known answers, then random bytes
// on which it must agree with the utf8 library.
TEST(Utf8, WellFormedSequencesOnlyAtEveryAlignment) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii text", true},
      {"\xD9\x85\xD8\xAF\xD8\xB1\xD8\xB3\xD8\xA9", true},  // Arabic
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},             // euro sign, emoji
      {"\xEF\xBF\xBE", true},                               // a noncharacter is still well formed
      {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
      {"\xC0\xAF", false},                                  // overlong slash
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},                              // overlong three bytes
      {"\xF0\x8F\xBF\xBF", false},                          // overlong four bytes
      {"\xED\xA0\x80", false},                              // surrogate
      {"\xF4\x90\x80\x80", false},                          // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                                      // lone continuation
      {"\xD9", false},                                      // cut short
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xD9\x41", false},                                  // continuation missing
      {"\xFF", false},
  };
  for (const auto& c : cases) {
    // At each offset in a run of ASCII, so the eight-byte steps meet it at every alignment.
    for (size_t pad = 0; pad < 9; ++pad) {
      // The text is always nine letters plus the sequence. At least one 'b' follows even at the
      // largest pad, so here a sequence cut short is followed by ASCII; sequences cut off by the
      // end of the text come up only in the random part.
      std::string text = std::string(pad, 'a') + c.bytes + std::string(9 - pad, 'b');
      EXPECT_EQ(is_valid_utf8(text), c.ok) << "case " << testing::PrintToString(c.bytes) << " after " << pad;
      EXPECT_EQ(is_valid_utf8(text), utf8::is_valid(text.begin(), text.end()));
    }
  }
  // Random bytes leaning to the edges of the ranges, against a reference validator.
  std::mt19937 rng(7);
  // Values on both sides of the limits for a second byte: after E0 it must be at least A0, after
  // ED at most 9F, after F0 at least 90, after F4 at most 8F. Evenly random bytes would seldom
  // land there.
  const unsigned char picks[] = {'a', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    // Lengths from 0 to 13, so some texts are shorter than one eight-byte step and others end
    // partway through the second.
    std::string text(rng() % 14, 'x');
    for (auto& ch : text) ch = static_cast<char>(rng() % 3 == 0 ? 'a' : picks[rng() % sizeof picks]);
    ASSERT_EQ(is_valid_utf8(text), utf8::is_valid(text.begin(), text.end())) << testing::PrintToString(text);
  }
}

TEST(ResolveRel, RefusesEscapesAndPrefixesInEitherSeparator) {
  struct Case {
    std::string rel;
    bool ok;
    std::string joined;  // relative to the base when ok
  };
  // Only a whole ".." component is refused, so "a..b" passes. Where the path would end up does not
  // matter: "inbox\..\x.md" stays inside the base and is still refused. A backslash separates like
  // a slash, and a drive letter is refused with or without a slash after it.
  const Case cases[] = {
      {"", true, ""},
      {".", true, ""},
      {"./.", true, ""},
      {"inbox/a.md", true, "inbox/a.md"},
      {"./inbox/x.md", true, "inbox/x.md"},
      {"inbox//a.md", true, "inbox/a.md"},
      {"inbox\\a.md", true, "inbox/a.md"},
      {"a..b/c.md", true, "a..b/c.md"},
      {"..", false, ""},
      {"../x.md", false, ""},
      {"inbox/../../x.md", false, ""},
      {"inbox\\..\\x.md", false, ""},
      {"/x.md", false, ""},
      {"\\x.md", false, ""},
      {"C:/x.md", false, ""},
      {"c:x.md", false, ""},
      {"\\\\server\\share\\x.md", false, ""},
  };
  fs::path base = "/notes";
  for (const auto& c : cases) {
    auto got = resolve_rel(base, c.rel);
    EXPECT_EQ(got.has_value(), c.ok) << c.rel;
    // A missing result has already been reported above and must not be dereferenced, and a refused
    // case has no joined path to compare.
    if (got && c.ok) {
      EXPECT_EQ(got->lexically_normal(), (c.joined.empty() ? base : base / c.joined).lexically_normal()) << c.rel;
    }
  }
}

TEST(ToRel, StripsTheRootByWholeComponents) {
  EXPECT_EQ(to_rel("/n/TAVLO", "/n/TAVLO/inbox/a.md"), "inbox/a.md");
  EXPECT_EQ(to_rel("/n/TAVLO", "/n/TAVLO"), "");
  EXPECT_EQ(to_rel("/n/TAVLO/", "/n/TAVLO/a.md"), "a.md");
  // The root's characters are a prefix of this path but its last component is not, so the path
  // comes back whole instead of as "-old/a.md".
  EXPECT_EQ(to_rel("/n/TAVLO", "/n/TAVLO-old/a.md"), "/n/TAVLO-old/a.md");
  EXPECT_EQ(to_rel("/n/TAVLO", "/n/TAVLO/we\\ird.md"), "we/ird.md");
  // 0xFF can never occur in UTF-8. It becomes U+FFFD, the bytes EF BF BD, so the answer can still
  // be sent as text.
  EXPECT_EQ(to_rel("/n/T", std::string("/n/T/bad\xff.md")), "bad\xEF\xBF\xBD.md");
}

TEST(Decoding, RejectsWrongTypesBeforeTheCommandRuns) {
  TempDir dir;
  TestHost th(dir.path());
  struct Case {
    std::string command;
    json args;
    std::string key;
  };
  // Missing keys, a number, a null and a boolean where text is wanted. The third field is the key
  // the error must name, along with the command.
  const Case cases[] = {
      {"write_file", {{"content", "x"}}, "rel"},
      {"write_file", {{"rel", 1}, {"content", "x"}}, "rel"},
      {"write_file", {{"rel", "a.md"}, {"content", nullptr}}, "content"},
      {"create_note", {{"dir", ""}, {"stem", true}, {"content", ""}}, "stem"},
      {"move_path", {{"from", "a"}}, "to"},
  };
  for (const auto& c : cases) {
    auto out = th.call(c.command, c.args);
    ASSERT_FALSE(out.is_ok()) << c.command;
    EXPECT_NE(out.error().find(c.command), std::string::npos) << out.error();
    EXPECT_NE(out.error().find(c.key), std::string::npos) << out.error();
  }
  EXPECT_FALSE(fs::exists(th.root() / "a.md"));
  // One host serves all the cases, so an empty root shows that none of these commands wrote
  // anything.
  EXPECT_TRUE(fs::is_empty(th.root()));
}

TEST(Decoding, NumbersMustBeNonNegativeIntegersAndBooleansReal) {
  TempDir dir;
  TestHost th(dir.path());
  // 3.0 is refused although its value is whole: what counts is that the JSON number was written as
  // an integer. true is not taken for 1 either.
  for (json bad : {json(3.5), json(-1), json("3"), json(true), json(3.0)}) {
    auto out = th.call("backup_now", {{"stamp", "20260101-000000"}, {"keep", bad}});
    ASSERT_FALSE(out.is_ok());
    EXPECT_NE(out.error().find("backup_now"), std::string::npos) << out.error();
    EXPECT_NE(out.error().find("keep"), std::string::npos) << out.error();
  }
  for (json bad : {json("true"), json(1), json(nullptr)}) {
    auto out = th.call("snapshot", {{"rel", "a.md"}, {"content", "x"}, {"force", bad}});
    ASSERT_FALSE(out.is_ok());
    EXPECT_NE(out.error().find("force"), std::string::npos) << out.error();
  }
  EXPECT_FALSE(fs::exists(th.host.state.backups_dir));
  EXPECT_FALSE(fs::exists(th.host.state.history_dir));
  // Zero is the lowest value accepted. This also shows that the earlier refusals were about `keep`
  // alone, since the stamp is the same. It has to come last, after the check that no backups
  // folder exists.
  EXPECT_TRUE(th.call("backup_now", {{"stamp", "20260101-000000"}, {"keep", 0}}).is_ok());
}

TEST(Decoding, UnknownCommandAnswersAText) {
  TempDir dir;
  TestHost th(dir.path());
  auto out = th.call("format_disk");
  ASSERT_FALSE(out.is_ok());
  EXPECT_EQ(out.error(), "unknown command: format_disk");
}

TEST(RawImage, HeaderDecoding) {
  struct Case {
    std::string in, out;
  };
  // An escape without two hex digits stays as it is, so "100%", "%zz" and "%4" are unchanged.
  // Digits work in either case: 4a and 4A are both 'J'. "%FF" decodes to a byte that is not UTF-8
  // and is replaced by U+FFFD.
  const Case cases[] = {
      {"a%20b.png", "a b.png"},   {"%E2%9C%93", "\xE2\x9C\x93"}, {"100%", "100%"},
      {"%zz", "%zz"},             {"%4", "%4"},                  {"%4a%4A", "JJ"},
      {"%FF", "\xEF\xBF\xBD"},    {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_header_value(c.in), c.out) << c.in;
}

// The checks run in a fixed order: kind of body, then dir, then name. Each step below repairs one
// complaint and meets the next.
TEST(RawImage, RequestChecks) {
  Call json_call;
  json_call.command = "save_image";
  EXPECT_EQ(read_image_request(json_call).error(), "expected raw image data");

  Call raw;
  raw.command = "save_image";
  raw.raw_body = true;
  EXPECT_EQ(read_image_request(raw).error(), "missing dir");
  raw.headers["dir"] = "work";
  EXPECT_EQ(read_image_request(raw).error(), "missing name");
  // Raw bytes outside ASCII are refused in a header, so such names have to arrive percent-encoded.
  raw.headers["name"] = "caf\xC3\xA9.png";
  EXPECT_EQ(read_image_request(raw).error(), "failed to convert header to a str");
  raw.headers["name"] = "a%20b.png";
  auto ok = read_image_request(raw);
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value()["name"], "a b.png");
}

TEST(RawImage, SaveImageThroughTheBridge) {
  TempDir dir;
  TestHost th(dir.path());
  Call c;
  c.command = "save_image";
  c.raw_body = true;
  // Six bytes with a zero among them: the explicit length keeps the last two, and the comparison
  // below shows that the body is stored unchanged.
  c.body = std::string("\x89PNG\0\1", 6);
  c.headers = {{"dir", "work"}, {"name", "shot-1.png"}};
  auto out = dispatch(th.host, c);
  ASSERT_TRUE(out.is_ok()) << out.error();
  // The answer is relative to the folder named in dir, while the file itself lies under
  // work/assets.
  EXPECT_EQ(out.value(), "assets/shot-1.png");
  EXPECT_EQ(test::read(th.root() / "work/assets/shot-1.png"), c.body);

  c.headers["name"] = "a%20b.png";
  // The same name passes read_image_request() in the test above. It is refused later, once decoded
  // to "a b.png", by the command's own rule on names.
  EXPECT_EQ(dispatch(th.host, c).error(), "invalid image name");
  c.headers = {{"dir", "%E2%9C%93"}, {"name", "x.png"}};
  ASSERT_TRUE(dispatch(th.host, c).is_ok());
  EXPECT_TRUE(fs::exists(th.root() / "\xE2\x9C\x93/assets/x.png"));
  c.headers = {{"dir", "../out"}, {"name", "x.png"}};
  // The path in the error already has "assets" added, so it is the joined path that gets checked.
  EXPECT_EQ(dispatch(th.host, c).error(), "invalid path: ../out/assets");
  // An empty dir means the notes root and is accepted, unlike a missing one.
  c.headers = {{"dir", ""}, {"name", "root.png"}};
  EXPECT_EQ(dispatch(th.host, c).value(), "assets/root.png");
  EXPECT_TRUE(fs::exists(th.root() / "assets/root.png"));

  Call as_json;
  as_json.command = "save_image";
  as_json.args = {{"dir", "work"}, {"name", "y.png"}};
  EXPECT_EQ(dispatch(th.host, as_json).error(), "expected raw image data");
}

// The search index reads every whole text while the page goes on: a reader slow to take
// the listing never holds a note's opening or saving behind it.
TEST(Lanes, AWholeLibraryListingNeverHoldsTheCommandsBehindIt) {
  TempDir dir;
  TestHost th(dir.path());
  test::write(th.root() / "inbox" / "a.md", "---\ntitle: A\n---\nbody");
  Executor executor(th.host);
  std::promise<void> reader_ready;
  std::shared_future<void> gate = reader_ready.get_future().share();
  std::promise<Outcome> listed;
  auto listing_done = listed.get_future();
  Call list;
  list.command = "list_all";
  std::string answer;
  // The listing gets stuck on its first piece until the gate opens, like a page that does not
  // read. The future is captured by value, the answer by reference.
  list.emit = [gate, &answer](std::string&& piece) {
    gate.wait();
    answer += piece;
  };
  executor.submit(std::move(list), [&listed](Outcome out) { listed.set_value(std::move(out)); });

  Call note;
  note.command = "read_note";
  note.args = {{"rel", "inbox/a.md"}};
  auto reading = executor.submit(note);
  // If both commands shared a lane, the read would sit behind the blocked listing and this wait
  // would run out after ten seconds.
  auto status = reading.wait_for(std::chrono::seconds(10));
  // Opened before the assertion: a failed ASSERT leaves the test at once, and the listing would
  // then wait for ever.
  reader_ready.set_value();
  ASSERT_EQ(status, std::future_status::ready) << "the read waited for the listing";
  EXPECT_EQ(reading.get().value()["content"], "---\ntitle: A\n---\nbody");
  // Waiting for the listing's outcome comes before looking at `answer`, which the other thread may
  // still be adding to until then.
  EXPECT_TRUE(listing_done.get().is_ok());
  EXPECT_NE(answer.find("inbox/a.md"), std::string::npos);
}

}  // namespace
}  // namespace tavlo
