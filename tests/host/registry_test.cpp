// The registry's argument checks and the host's service rows, run on the calling thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/bridge_codec.h"
#include "core/host.h"
#include "platform/temp_dir.h"
#include "platform/utf8.h"

namespace tavlio {
namespace {
namespace fs = std::filesystem;
using core::Args;
using core::Kind;
using core::Queue;
using core::Type;

// One row that answers with what it was given, so a test sees the checked arguments.
struct EchoRegistry {
  core::Registry registry;
  EchoRegistry() {
    // The false marks an argument as optional. The defaults 1.0 and "nb" are not part of the row:
    // the handler supplies them through number_or and text_or.
    registry.add({"echo",
                  Kind::Command,
                  {{"bytes", Type::Bytes}, {"rate", Type::Number, false}, {"lang", Type::Text, false}},
                  Queue::Commands,
                  core::answer_now([](const Args& a) {
                    json out = {{"bytes", a.bytes("bytes")},
                                {"rate", a.number_or("rate", 1.0)},
                                {"lang", a.text_or("lang", "nb")},
                                {"rest", a.object()}};
                    return CommandResult::ok(out);
                  })});
    // The return type is spelled out because the body has no return statement, and the lambda
    // would otherwise be deduced to return void.
    registry.add({"throws", Kind::Command, {}, Queue::Commands, core::answer_now([](const Args&) -> CommandResult {
                    throw std::runtime_error("disk on fire");
                  })});
  }
  // Starts from a failure, so a row that never answers shows up as "no answer". The callback
  // writes to a local by reference, so the answer must arrive before call() returns; answer_now
  // rows do that.
  CommandResult call(const std::string& name, const json& args) {
    CommandResult result = CommandResult::fail("no answer");
    registry.call(Kind::Command, name, args, [&](CommandResult r) { result = std::move(r); });
    return result;
  }
};

TEST(Registry, BytesComeAsNumbersOrMarkedBase64AndNothingElse) {
  EchoRegistry r;
  // Both forms stand for the same three bytes: "AAH/" is 24 bits that split into 0, 1 and 255.
  for (const json& form : {json::array({0, 1, 255}), json{{"$b64", "AAH/"}}}) {
    auto ok = r.call("echo", {{"bytes", form}});
    ASSERT_TRUE(ok) << form.dump();
    EXPECT_EQ(ok.value()["bytes"], json::array({0, 1, 255})) << form.dump();
    EXPECT_FALSE(ok.value()["rest"].contains("bytes")) << "the decoded bytes are the only copy kept";
  }
  // An object that only looks like the marker is not bytes.
  for (const json& bad : {json{{"$b64", "AAH/"}, {"x", 1}}, json{{"$b64", 5}}, json{{"0", 1}}}) {
    auto refused = r.call("echo", {{"bytes", bad}});
    ASSERT_FALSE(refused) << bad.dump();
    // rfind with position 0 matches only at the very start, so the test fixes the beginning of the
    // message and leaves open how the offending type is described.
    EXPECT_EQ(refused.error().rfind("invalid args `bytes` for command `echo`: invalid type", 0), 0u) << refused.error();
  }
}

TEST(Registry, OptionalArgumentsTakeTheirDefaultWhenAbsentOrNull) {
  EchoRegistry r;
  // The read-aloud page sends Number(undefined), which JSON writes as null.
  for (const json& args :
       {json{{"bytes", json::array()}}, json{{"bytes", json::array()}, {"rate", nullptr}, {"lang", nullptr}}}) {
    auto ok = r.call("echo", args);
    ASSERT_TRUE(ok) << args.dump();
    EXPECT_EQ(ok.value()["rate"], 1.0);
    EXPECT_EQ(ok.value()["lang"], "nb");
  }
  auto given = r.call("echo", {{"bytes", json::array()}, {"rate", 1.5}, {"lang", "nn"}});
  EXPECT_EQ(given.value()["rate"], 1.5);
  EXPECT_EQ(given.value()["lang"], "nn");
  // An optional argument is still checked once it is given: text for a number is refused and does
  // not fall back to 1.0.
  auto wrong = r.call("echo", {{"bytes", json::array()}, {"rate", "fast"}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid args `rate` for command `echo`: invalid type: string, expected a number");
}

TEST(Registry, AHandlersExceptionBecomesItsErrorText) {
  EchoRegistry r;
  // A row without parameters accepts null in place of an argument object, so the failure comes
  // from the handler and not from the argument check.
  auto failed = r.call("throws", nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk on fire");
}

TEST(HostServices, ReadFileAnswersBytesOnlyForPermittedFiles) {
  platform::TempDir tmp;
  // create() answers with an error text, and an empty one means success.
  ASSERT_EQ(tmp.create("tavlio-test-"), "");
  // The length 6 is needed because the content holds a NUL, at which a plain literal would end
  // after "%PDF". The temporary stream closes at the end of the statement, so the file is complete
  // before it is read.
  std::ofstream(tmp.path() / "picked.pdf", std::ios::binary) << std::string("%PDF\0\xff", 6);
  std::ofstream(tmp.path() / "other.pdf") << "secret";
  std::ostringstream out;
  CommandHost host(storage::StorageContext{}, ShellServices{}, out);
  host.read_access().allow_file(tmp.path() / "picked.pdf");

  auto read = host.call_service("fs.readFile", {{"path", (tmp.path() / "picked.pdf").string()}});
  ASSERT_TRUE(read) << read.error();
  // Six bytes make eight base64 characters without padding: "JVBE" is "%PD", and "RgD/" is "F", 0
  // and 255. The NUL and the byte that is not UTF-8 both survive.
  EXPECT_EQ(encode_bridge_value(read.value()), R"({"$b64":"JVBERgD/"})");
  // The file exists in the same directory as the permitted one, so permission for a file does not
  // extend to its neighbours.
  EXPECT_FALSE(host.call_service("fs.readFile", {{"path", (tmp.path() / "other.pdf").string()}}));
}

TEST(HostServices, SpeechAnswersTheWavAsBytesAndEachWordsTime) {
  std::ostringstream out;
  CommandHost host(storage::StorageContext{}, ShellServices{}, out);
  auto spoken = host.call_service("speech.synthesize",
                                  {{"text", "Hei på deg"}, {"lang", "nb"}, {"rate", nullptr}, {"pitch", 1}, {"volume", 1}});
  ASSERT_TRUE(spoken) << spoken.error();
  const json& wav = spoken.value()["wav"];
  // The sound is held as a binary JSON value, the kind that encode_bridge_value writes as a "$b64"
  // object.
  ASSERT_TRUE(wav.is_binary());
  EXPECT_EQ(std::string(wav.get_binary().begin(), wav.get_binary().begin() + 4), "RIFF");
  // Word offsets count UTF-16 units of the text the page sent: "deg" starts at 7.
  ASSERT_EQ(spoken.value()["words"].size(), 3u);
  // The letter å is one UTF-16 unit but two bytes in UTF-8, so an offset counted in bytes would
  // give 8 here.
  EXPECT_EQ(spoken.value()["words"][2]["start"], 7);
}

TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    // Zero doubles as the mark for a refusal, so U+0000 itself cannot be put in this table.
    std::uint32_t cp;  // 0: refused
  };
  const Case cases[] = {
      {"a", 'a'},
      {"\xc3\xa5", 0xe5},             // å
      {"\xe2\x82\xac", 0x20ac},       // €
      {"\xf0\x9f\x98\x80", 0x1f600},  // beyond the BMP
      {"\x80", 0},                    // stray continuation byte
      {"\xc3", 0},                    // truncated
      {"\xc3\x41", 0},                // lead byte without its continuation
      {"\xc0\xaf", 0},                // overlong "/"
      {"\xe0\x80\xaf", 0},            // overlong, three bytes
      {"\xed\xa0\x80", 0},            // a surrogate
      {"\xf4\x90\x80\x80", 0},        // past U+10FFFF
      {"\xff", 0},
  };
  for (const Case& c : cases) {
    std::size_t i = 0;
    std::uint32_t cp = 0;
    // Both i and cp are passed by reference: on success i moves past the whole sequence, and on
    // refusal it must stay where it was.
    bool ok = platform::decode_utf8(c.bytes, i, cp);
    EXPECT_EQ(ok, c.cp != 0) << testing::PrintToString(c.bytes);
    if (ok) {
      EXPECT_EQ(cp, c.cp);
      EXPECT_EQ(i, c.bytes.size());
    } else {
      EXPECT_EQ(i, 0u) << "a refused sequence consumes nothing";
    }
    // Each string holds a single sequence, so checking the whole string has to agree with decoding
    // its start.
    EXPECT_EQ(platform::is_valid_utf8(c.bytes), ok);
  }
  // Walking on past bad bytes: each one is U+FFFD, and the text after it survives.
  std::string text = "a\xff\xc3\xa5";
  std::vector<std::uint32_t> seen;
  // The loop has no step of its own: next_code_point must move i on even at a bad byte, or it
  // would never end. Here i goes 0, 1, 2, 4, as the last letter takes two bytes.
  for (std::size_t i = 0; i < text.size();) seen.push_back(platform::next_code_point(text, i));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{'a', 0xfffd, 0xe5}));
}

}  // namespace
}  // namespace tavlio
