/*
 * Checks the expansion of a compact edit log, in which input entries carry only the edits to the
 * text and the markup, into a full log where each such entry repeats both in whole. The expand
 * helper collects the pieces that expand_edit_log hands out, and the result is compared byte for
 * byte with golden files or literal JSON. Other tests cover number spelling, the reasons given for
 * refused logs and the size of the pieces.
 */
#include "storage/edit_log.h"
#include "storage/js_json.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::fixture_path;
using testing::read_file;

// An empty string from expand_edit_log means success. Pieces may already have arrived when an
// error turns up, so on failure the collected text is dropped and only the reason is passed on.
Result<std::string> expand(std::string_view compact) {
  std::string out;
  std::string error = expand_edit_log(compact, [&](std::string_view piece) { out += piece; });
  if (!error.empty()) return Result<std::string>::fail(error);
  return Result<std::string>::ok(out);
}

// The golden files come from tests/host/fixtures/make_edit_log_golden.mjs: the
// same session's compact log and JSON.stringify of its full-snapshot log.
TEST(EditLogExpansion, GivesExactlyWhatJsonStringifyGivesForTheFullLog) {
  for (const char* session : {"edit_log", "edit_log_random"}) {
    auto expanded = expand(read_file(fixture_path(std::string(session) + "_compact.json")));
    ASSERT_TRUE(expanded) << session << ": " << expanded.error();
    const std::string expected = read_file(fixture_path(std::string(session) + "_full.json"));
    // Keeps a golden file that reads as empty from being reported as a fault in the expansion.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expanded.value(), expected) << session;
  }
}

TEST(EditLogExpansion, NumbersAreWrittenAsJavaScriptWritesThem) {
  const json pairs = json::parse(read_file(fixture_path("js_numbers.json")));
  ASSERT_FALSE(pairs.empty());
  for (const json& pair : pairs) {
    // Each pair holds a number as it is spelled in the input and the spelling expected after
    // reading and writing it back.
    const std::string written = pair[0], expected = pair[1];
    js::Reader reader(written);
    js::Value value;
    ASSERT_TRUE(reader.parse(value)) << written << ": " << reader.error();
    std::string out;
    js::append_stringified(out, value);
    EXPECT_EQ(out, expected) << written;
  }
}

TEST(EditLogExpansion, SmallLogsAndPassThrough) {
  struct Case {
    std::string compact, expanded;
  };
  // An edit is [start, removed, inserted], applied to v by "dv" and to h by "dh". In the first
  // pair of entries [1,1,""] turns "ab" into "a", and [4,1,""] takes the b out of "<p>ab</p>".
  // Expanded input entries come out in the order t, v, h, type, whatever order the compact entry
  // had.
  const Case cases[] = {
      {"[]", "[]"},
      {" [ ] \n", "[]"},
      // Before the first input entry both texts are empty; deletions and the
      // markup apply independently.
      {R"([{"t":1,"type":"insertText","dv":[0,0,"ab"],"dh":[0,0,"<p>ab</p>"]},)"
       R"({"t":2,"type":"deleteContentBackward","dv":[1,1,""],"dh":[4,1,""]}])",
       R"([{"t":1,"v":"ab","h":"<p>ab</p>","type":"insertText"},)"
       R"({"t":2,"v":"a","h":"<p>a</p>","type":"deleteContentBackward"}])"},
      // A full entry is the base of the next compact one; members of a compact
      // entry beyond t, type, dv and dh are not part of the log.
      {R"([{"t":1,"v":"xyz","h":"<i>xyz</i>","type":"insertText"},{"dh":[0,3,"<b>"],"dv":[3,0,"!"],"type":"formatBold","t":2,"x":1}])",
       R"([{"t":1,"v":"xyz","h":"<i>xyz</i>","type":"insertText"},{"t":2,"v":"xyz!","h":"<b>xyz</i>","type":"formatBold"}])"},
      // Other entries are untouched apart from JSON.stringify's own spelling.
      {R"([{"t":5,"event":"SESSION_RESTORED","restoredFrom":"2026-02-03T09:05:03.007Z"}])",
       R"([{"t":5,"event":"SESSION_RESTORED","restoredFrom":"2026-02-03T09:05:03.007Z"}])"},
      // The lock's entries keep their fields in the order the page wrote them.
      {R"([{"t":6,"event":"LOCK_INCIDENT","kind":"grab_lost","ms":120,"open":true,"device":"keyboard"},)"
       R"({"t":7,"event":"SYNTHETIC_INPUT","keys":1,"first":true},)"
       R"({"t":8,"event":"LOCK_ENVIRONMENT","monitors":[{"x":0,"y":0,"width":1280,"height":800}],)"
       R"("virtualised":"none","otherWindows":[]}])",
       R"([{"t":6,"event":"LOCK_INCIDENT","kind":"grab_lost","ms":120,"open":true,"device":"keyboard"},)"
       R"({"t":7,"event":"SYNTHETIC_INPUT","keys":1,"first":true},)"
       R"({"t":8,"event":"LOCK_ENVIRONMENT","monitors":[{"x":0,"y":0,"width":1280,"height":800}],)"
       R"("virtualised":"none","otherWindows":[]}])"},
      {R"([{"s":"\u00e6\/\u001F\u007f"}, "text", 3, null, true, [[]]])", "[{\"s\":\"æ/\\u001f\x7f\"},\"text\",3,null,true,[[]]]"},
  };
  for (const Case& c : cases) {
    auto expanded = expand(c.compact);
    ASSERT_TRUE(expanded) << c.compact << ": " << expanded.error();
    EXPECT_EQ(expanded.value(), c.expanded) << c.compact;
  }
}

TEST(EditLogExpansion, LogsThatDoNotApplyAreRefusedWithTheirReason) {
  struct Case {
    std::string compact, reason;
  };
  // Entries are counted from 0. An edit must lie wholly inside the current text: start 1 is
  // refused on an empty text even when nothing is removed, and [1,2,""] on "ab" fails because 1 +
  // 2 exceeds 2.
  const Case cases[] = {
      {"", "not a JSON array"},
      {"{}", "not a JSON array"},
      {"[", "not valid JSON"},
      {R"([{"t":1,"v":""})", "not valid JSON"},
      {R"([{"t":1}] x)", "text after the array"},
      {R"([{"t":1,"v":"\x"}])", "not valid JSON"},
      {R"([{"t":1,"type":"insertText","dv":[1,0,"a"],"dh":[0,0,""]}])",
       "Edit log entry 0: \"dv\" removes 0 code units at 1 from a text of 0"},
      {R"([{"t":1,"type":"insertText","dv":[0,0,"ab"],"dh":[0,0,""]},{"t":2,"type":"x","dv":[1,2,""],"dh":[0,0,""]}])",
       "Edit log entry 1: \"dv\" removes 2 code units at 1 from a text of 2"},
      {R"([{"t":1,"type":"insertText","dv":[0,0,"a"],"dh":[0,1,""]}])", "\"dh\" removes 1 code units at 0"},
      {R"([{"t":1,"type":"insertText","dv":[-1,0,"a"],"dh":[0,0,""]}])", "not a whole number"},
      {R"([{"t":1,"type":"insertText","dv":[0.5,0,"a"],"dh":[0,0,""]}])", "not a whole number"},
      {R"([{"t":1,"type":"insertText","dv":[0,0],"dh":[0,0,""]}])", "\"dv\" is not [start, removed, inserted]"},
      {R"([{"t":1,"type":"insertText","dv":[0,0,5],"dh":[0,0,""]}])", "\"dv\" is not [start, removed, inserted]"},
      {R"([{"t":1,"type":"insertText","dv":[0,0,"a"]}])", "input entry without \"dh\""},
      {R"([{"type":"insertText","dv":[0,0,"a"],"dh":[0,0,""]}])", "input entry without \"t\""},
      // Offsets count UTF-16 code units: an emoji is two.
      {R"([{"t":1,"type":"i","dv":[0,0,"😀"],"dh":[0,0,""]},{"t":2,"type":"i","dv":[0,3,""],"dh":[0,0,""]}])",
       "removes 3 code units at 0 from a text of 2"},
  };
  for (const Case& c : cases) {
    auto expanded = expand(c.compact);
    ASSERT_FALSE(expanded) << c.compact;
    // The reason needs only to occur somewhere in the message, so the table can give just the
    // telling part.
    EXPECT_NE(expanded.error().find(c.reason), std::string::npos) << c.compact << " → " << expanded.error();
  }
}

TEST(EditLogExpansion, LongLogsArriveInBoundedPieces) {
  std::string compact = "[";
  const int inputs = 3000;
  // Entry i inserts at i, the end of the text so far. That works because ø is one UTF-16 unit,
  // although it takes two bytes in the output.
  for (int i = 0; i < inputs; ++i) {
    if (i) compact += ',';
    compact +=
        R"({"t":)" + std::to_string(i) + R"(,"type":"insertText","dv":[)" + std::to_string(i) + R"(,0,"ø"],"dh":[0,0,""]})";
  }
  compact += "]";
  std::size_t total = 0, largest = 0, pieces = 0;
  std::string tail;
  ASSERT_EQ(expand_edit_log(compact,
                            [&](std::string_view piece) {
                              total += piece.size();
                              largest = std::max(largest, piece.size());
                              ++pieces;
                              // Overwritten by each piece, so the last one remains. The cut may
                              // fall inside an ø without harm: the ending checked below is 34
                              // bytes long and fits within the 40 kept.
                              tail = std::string(piece.substr(piece.size() > 40 ? piece.size() - 40 : 0));
                            }),
            "");
  EXPECT_GT(pieces, 1u);
  // With over nine million bytes in total, a limit of 1 MiB per piece rules out gathering the
  // whole log before handing it out.
  EXPECT_LT(largest, 1u << 20);
  // The texts alone take 2 + 4 + ... + 6000 = 9,003,000 bytes, just above 3000 * 3000.
  EXPECT_GT(total, static_cast<std::size_t>(inputs) * inputs);  // each entry repeats the growing text
  EXPECT_TRUE(tail.ends_with("øø\",\"h\":\"\",\"type\":\"insertText\"}]")) << tail;
}

}  // namespace
}  // namespace tavlio::storage
