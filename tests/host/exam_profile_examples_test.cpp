// The example profiles the package ships must be valid profiles that allow what
// their names promise: a school copies them as they are.
#include <gtest/gtest.h>

#include "storage/exam_room.h"

namespace tavlio::storage {
namespace {

struct Example {
  const char* file;
  bool aids;       // spell check, prediction, dictionary and read-aloud
  json sites;      // the external dictionary sites allowed
  json languages;  // the writing languages offered
};

TEST(ExamProfileExamples, AllowExactlyWhatTheirNamesPromise) {
  const Example examples[] = {
      {"uten-hjelpemidler.json", false, json::array(), json::array({"nb", "nn"})},
      {"alle-hjelpemidler.json", true, json::array({"https://www.ordnett.no/", "https://www.clarify.no/"}),
       json::array({"nb", "nn", "en", "de", "fr", "es"})},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.file);
    auto result = load_exam_profile(std::filesystem::path(TAVLIO_SOURCE_DIR) / "data/profiles" / example.file);
    ASSERT_TRUE(result) << result.error();
    const json& profile = result.value();
    for (const char* aid : {"spellCheck", "prediction", "dictionary", "readAloud"}) EXPECT_EQ(profile[aid], example.aids) << aid;
    EXPECT_EQ(profile["sites"], example.sites);
    EXPECT_EQ(profile["languages"], example.languages);
  }
}

}  // namespace
}  // namespace tavlio::storage
