#pragma once
// The one byte range of an HTTP-style Range header ("bytes=0-65535", "bytes=1000-",
// "bytes=-500"), against the size of what is served. Anything else the header may
// hold (several ranges, another unit, a malformed value) is ignored, as HTTP allows:
// the whole is served. A range that starts past the end cannot be served.
#include <cstdint>
#include <string_view>

namespace tavlio::platform {

struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;  // the part's first and last byte, inclusive
  std::uint64_t last = 0;
};

ByteRange parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace tavlio::platform
