// The teacher code: kept as a salted Argon2id hash, made by `tavlio
// --hash-teacher-code`, checked only by the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/host.h"
#include "platform/teacher_code.h"
#include "storage/exam_room.h"
#include "storage_test_support.h"

namespace tavlio {
namespace {

// The argument is spliced in as raw JSON, so a string must bring its own quotes: 1234 yields a
// number, "1234" with quotes a string.
std::string profile_with(const std::string& teacher_code_json) {
  return R"({"name": "Del 1", "spellCheck": false, "prediction": false, "dictionary": false, "readAloud": false,
    "sites": [], "languages": ["nb"], "teacherCode": )" +
         teacher_code_json + "}";
}

TEST(TeacherCode, TheHashIsSaltedAndOnlyTheRightCodeMatches) {
  auto first = platform::hash_teacher_code("Fjord-2026");
  auto second = platform::hash_teacher_code("Fjord-2026");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second);
  // rfind with start position 0 can match only at the very beginning, so this is a starts-with
  // test.
  EXPECT_EQ(first.value().rfind("$argon2id$", 0), 0u);
  EXPECT_NE(first.value(), second.value()) << "a new salt each time";
  EXPECT_EQ(first.value().find("Fjord"), std::string::npos);
  // Near misses: another case, a trailing blank, nothing at all and a code one character short.
  // Neither trimming nor prefix matching may let them pass.
  const std::pair<const char*, bool> tries[] = {
      {"Fjord-2026", true}, {"fjord-2026", false}, {"Fjord-2026 ", false}, {"", false}, {"Fjord-202", false},
  };
  for (const auto& [code, right] : tries) EXPECT_EQ(platform::teacher_code_matches(first.value(), code), right) << code;
  EXPECT_FALSE(platform::teacher_code_matches("Fjord-2026", "Fjord-2026")) << "a plain code is no hash";
  EXPECT_FALSE(platform::teacher_code_matches("$argon2id$broken", "Fjord-2026"));
  EXPECT_FALSE(platform::hash_teacher_code(""));
}

TEST(TeacherCode, TheCommandReadsTheCodeAndPrintsOnlyTheHash) {
  // The line ends in CR LF; the match further down succeeds only if the CR was dropped before
  // hashing.
  std::istringstream in("Fjord-2026\r\n");
  std::ostringstream out, err;
  ASSERT_EQ(platform::run_hash_teacher_code(in, out, err, false), 0) << err.str();
  std::string hash = out.str();
  ASSERT_FALSE(hash.empty());
  ASSERT_EQ(hash.back(), '\n');
  // The newline belongs to the printed output, not to the hash, and has to go before the
  // comparison.
  hash.pop_back();
  EXPECT_TRUE(platform::teacher_code_matches(hash, "Fjord-2026"));
  EXPECT_EQ(err.str(), "");

  std::istringstream empty("\n");
  std::ostringstream out2, err2;
  // An empty code gives status 2 and a message on the error stream, with standard output left
  // empty so that no caller can take something for a hash.
  EXPECT_EQ(platform::run_hash_teacher_code(empty, out2, err2, false), 2);
  EXPECT_EQ(out2.str(), "");
  EXPECT_NE(err2.str().find("Ingen lærerkode"), std::string::npos);
}

TEST(TeacherCode, TheProfileHoldsAHashNeverTheCode) {
  const std::string hash = platform::hash_teacher_code("Fjord-2026").value();
  // The values are JSON text for profile_with. Besides a plain code and a number, a hash of the
  // sibling variant argon2i is refused: only argon2id counts.
  const std::pair<std::string, bool> cases[] = {
      {json(hash).dump(), true},
      {R"("Fjord-2026")", false},
      {"1234", false},
      {R"("$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA")", false},
  };
  for (const auto& [value, valid] : cases) {
    storage::testing::StorageSandbox box;
    const auto path = box.path() / "profile.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << profile_with(value);
    auto loaded = storage::load_exam_profile(path);
    EXPECT_EQ(static_cast<bool>(loaded), valid) << value;
    if (!valid) EXPECT_NE(loaded.error().find("tavlio --hash-teacher-code"), std::string::npos) << loaded.error();
  }
}

TEST(TeacherCode, OnlyTheHostChecksTheCode) {
  // Files in the sandbox belong to whoever runs the test, so without root the profile would not
  // count and the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "only a file root owns is a profile";
  storage::testing::StorageSandbox box;
  std::vector<std::string> logged;
  storage::StorageContext ctx = box.ctx;
  // The copied context still carries the sandbox's logger; replacing it sends the host's lines to
  // `logged`.
  ctx.host_log = [&](const std::string& line) { logged.push_back(line); };
  ctx.exam_profile_path = box.path() / "profile.json";
  std::ofstream(ctx.exam_profile_path) << profile_with(json(platform::hash_teacher_code("Fjord-2026").value()).dump());
  std::ostringstream out;
  CommandHost host(ctx, ShellServices{}, out);

  json profile = host.dispatch("load_exam_profile", nullptr).value();
  EXPECT_EQ(profile["teacherCode"], true) << "the page is told a code is needed, not the hash";
  EXPECT_EQ(host.dispatch("check_teacher_code", {{"code", "Fjord-2026"}}).value(), true);
  EXPECT_EQ(host.dispatch("check_teacher_code", {{"code", "1234"}}).value(), false);
  // Two checks and one load leave a single line: only the refusal is logged, and without the code
  // that was tried.
  EXPECT_EQ(logged, std::vector<std::string>{"Teacher code refused"});

  // Without a code in the profile there is nothing to check.
  storage::testing::StorageSandbox plain;
  storage::StorageContext none = plain.ctx;
  // This file is never created. The answer is then an error, which callers can tell apart from the
  // `false` of a wrong code.
  none.exam_profile_path = plain.path() / "none.json";
  CommandHost without(none, ShellServices{}, out);
  EXPECT_EQ(without.dispatch("check_teacher_code", {{"code", "x"}}).error(), "No teacher code in this exam's profile");
}

}  // namespace
}  // namespace tavlio
