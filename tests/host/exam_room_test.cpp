// The school's exam profile and the teacher's end time, on real files.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "storage/exam_room.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

// The name holds non-ASCII letters and a dash, so comparing it after loading also shows that UTF-8
// text comes through unchanged.
const char* kNoAidsExam = R"({"name": "Norsk hovedmål, del 1 – uten hjelpemidler", "spellCheck": false,
  "prediction": false, "dictionary": false, "readAloud": false, "sites": [], "languages": ["nb", "nn"]})";

// Binary mode keeps the bytes exactly as given, which the digest test depends on. The file name is
// fixed, so a second call in the same folder replaces the first profile.
std::filesystem::path write(const std::filesystem::path& dir, const std::string& text) {
  auto path = dir / "profile.json";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ExamProfile, NoFileMeansNoProfile) {
  testing::StorageSandbox dir;
  auto result = load_exam_profile(dir.path() / "profile.json");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result.value().is_null());
}

// The digest is not in the file's text; the loader adds it to the profile it returns.
TEST(ExamProfile, AValidProfileComesBackWithTheDigestOfItsBytes) {
  testing::StorageSandbox dir;
  auto result = load_exam_profile(write(dir.path(), kNoAidsExam));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value()["name"], "Norsk hovedmål, del 1 – uten hjelpemidler");
  EXPECT_EQ(result.value()["spellCheck"], false);
  EXPECT_EQ(result.value()["languages"], json::array({"nb", "nn"}));
  // sha256 of the file's exact bytes: a changed space is another profile.
  auto again = load_exam_profile(write(dir.path(), std::string(kNoAidsExam) + " "));
  // A SHA-256 digest is 32 bytes, written as two hex digits each, which gives 64 characters.
  EXPECT_EQ(result.value()["digest"].get<std::string>().size(), 64u);
  EXPECT_NE(result.value()["digest"], again.value()["digest"]);
}

// Each text is meant to break one rule, so the reason found can be tied to that rule. An empty
// site list is fine, as the valid profile above shows, but an empty language list is not.
TEST(ExamProfile, EveryFaultIsRefusedWithANorwegianReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{not json", "er ikke gyldig JSON"},
      {"[]", "må være et JSON-objekt"},
      {R"({"name": "X", "spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true,
          "sites": [], "languages": ["nb"], "clock": false})",
       "ukjent nøkkel: «clock»"},
      {R"({"spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true, "sites": [], "languages": ["nb"]})",
       "mangler «name»"},
      {R"({"name": " ", "spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true, "sites": [], "languages": ["nb"]})",
       "«name» må være en tekst"},
      {R"({"name": "X", "spellCheck": "yes", "prediction": true, "dictionary": true, "readAloud": true, "sites": [], "languages": ["nb"]})",
       "«spellCheck» må være true eller false"},
      {R"({"name": "X", "spellCheck": true, "dictionary": true, "readAloud": true, "sites": [], "languages": ["nb"]})",
       "mangler «prediction»"},
      {R"({"name": "X", "spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true, "sites": "all", "languages": ["nb"]})",
       "«sites» må være en liste"},
      {R"({"name": "X", "spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true, "sites": [], "languages": []})",
       "minst ett språk"},
      {R"({"name": "X", "spellCheck": true, "prediction": true, "dictionary": true, "readAloud": true, "sites": [], "languages": ["sv"]})",
       "ukjent språk"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    testing::StorageSandbox dir;
    auto result = load_exam_profile(write(dir.path(), text));
    ASSERT_FALSE(result);
    // Only a part of the message is compared, so the wording around the reason can change without
    // touching this table.
    EXPECT_NE(result.error().find(reason), std::string::npos) << result.error();
  }
}

// Runs `check` as a user without privileges: root reads every file, and the tests
// often run as root. Under root, a child process becomes "nobody" for the check.
bool as_unprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const uid_t nobody = 65534;
  pid_t child = fork();
  if (child == 0) {
    // The order matters: setuid comes last because the process needs its root rights to drop the
    // extra groups and change the group. Status 2 is kept for a failed switch, so it cannot be
    // mistaken for a check that answered false, which gives 1.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited, which belong to the parent's test run. Only the exit status gets back, so an
    // EXPECT that fails inside the check would go unnoticed by the parent.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become an unprivileged user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ExamProfile, AFileThatCannotBeReadIsAnErrorNotEverythingAllowed) {
  testing::StorageSandbox dir;
  // A folder where the file should be cannot be read as a file even by root, so this half needs no
  // change of user.
  std::filesystem::create_directory(dir.path() / "profile.json");
  auto folder = load_exam_profile(dir.path() / "profile.json");
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("kan ikke leses"), std::string::npos);

  // A profile the program's user may not read: the folder is open to everyone,
  // so only the file's own mode stands in the way.
  testing::StorageSandbox other;
  // Without this the unprivileged child might be stopped at the folder, and the test would say
  // nothing about the file's mode.
  std::filesystem::permissions(other.path(), std::filesystem::perms::all);
  auto path = write(other.path(), kNoAidsExam);
  // True only when loading fails for the expected reason; another error, such as bad JSON, does
  // not count as refused.
  const auto refused = [&path] {
    auto result = load_exam_profile(path);
    return !result && result.error().find("kan ikke leses") != std::string::npos;
  };
  chmod(path.c_str(), 0644);
  // The control: the same child can reach and load the file at 0644, so the refusal below can only
  // come from the mode change.
  EXPECT_FALSE(as_unprivileged(refused)) << "readable: loads";
  chmod(path.c_str(), 0);
  EXPECT_TRUE(as_unprivileged(refused)) << "unreadable: refused";
}

TEST(EndTime, IsKeptBesideTheRecoveryFileUntilRemoved) {
  testing::StorageSandbox dir;
  const StorageContext& ctx = dir.ctx;
  EXPECT_TRUE(load_end_time(ctx).value().is_null());
  ASSERT_TRUE(save_end_time(ctx, "13:45"));
  EXPECT_EQ(load_end_time(ctx).value(), "13:45");
  // The list covers an hour and a minute out of range, a missing leading zero, letters, and a
  // valid time with one digit too many. The load afterwards shows that a refused value leaves the
  // saved 13:45 in place.
  for (const char* bad : {"25:00", "1:45", "13:60", "ab:cd", "13:450"}) EXPECT_FALSE(save_end_time(ctx, bad)) << bad;
  EXPECT_EQ(load_end_time(ctx).value(), "13:45");
  // The call that saves a time also removes it, and loading then gives null again, as it did
  // before the first save.
  ASSERT_TRUE(save_end_time(ctx, ""));
  EXPECT_TRUE(load_end_time(ctx).value().is_null());
}

}  // namespace
}  // namespace tavlio::storage
