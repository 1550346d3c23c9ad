// The example profiles the package ships must be valid profiles.
#include <gtest/gtest.h>

#include "storage/exam_room.h"

namespace tavlio::storage {
namespace {

TEST(ExamProfileExamples, LoadAsValidProfiles) {
  for (const char* name : {"uten-hjelpemidler.json", "alle-hjelpemidler.json"}) {
    auto result = load_exam_profile(std::filesystem::path(TAVLIO_SOURCE_DIR) / "data/profiles" / name);
    ASSERT_TRUE(result) << name << ": " << result.error();
    EXPECT_TRUE(result.value().is_object()) << name;
  }
}

}  // namespace
}  // namespace tavlio::storage
