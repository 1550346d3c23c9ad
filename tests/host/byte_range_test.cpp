// The Range header of a request for a stored file: one range is served as a part,
// anything else the header holds is ignored (the whole is served), and a range past
// the end cannot be served.
#include <gtest/gtest.h>

#include <string>

#include "platform/byte_range.h"

namespace {

using tavlio::platform::ByteRange;
using tavlio::platform::parse_byte_range;

struct Case {
  const char* header;
  std::uint64_t size;
  ByteRange::Kind kind;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

TEST(ByteRange, OneRangeIsAPartAnythingElseTheWholeAndPastTheEndNothing) {
  using K = ByteRange::Kind;
  const Case cases[] = {
      {"bytes=0-65535", 157286400, K::Part, 0, 65535},
      {"bytes=100-199", 1000, K::Part, 100, 199},
      {" bytes=100-199 ", 1000, K::Part, 100, 199},
      {"bytes=900-", 1000, K::Part, 900, 999},
      {"bytes=900-5000", 1000, K::Part, 900, 999},  // cut at the end
      {"bytes=999-999", 1000, K::Part, 999, 999},
      {"bytes=-100", 1000, K::Part, 900, 999},  // the last 100 bytes
      {"bytes=-5000", 1000, K::Part, 0, 999},
      {"bytes=1000-", 1000, K::Unsatisfiable},
      {"bytes=5000-6000", 1000, K::Unsatisfiable},
      {"bytes=-0", 1000, K::Unsatisfiable},
      {"bytes=0-", 0, K::Unsatisfiable},
      {"", 1000, K::Whole},
      {"bytes=0-10,20-30", 1000, K::Whole},
      {"items=0-10", 1000, K::Whole},
      {"bytes=10-5", 1000, K::Whole},
      {"bytes=a-5", 1000, K::Whole},
      {"bytes=+1-5", 1000, K::Whole},
      {"bytes=-", 1000, K::Whole},
      {"bytes=5", 1000, K::Whole},
      {"bytes=99999999999999999999999-", 1000, K::Whole},
  };
  for (const Case& c : cases) {
    ByteRange range = parse_byte_range(c.header, c.size);
    SCOPED_TRACE(std::string("'") + c.header + "' of " + std::to_string(c.size));
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == K::Part) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
}

}  // namespace
