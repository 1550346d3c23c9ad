#pragma once
// Fast scanning of JSON string text.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavlio::check {

// How many bytes from the start of `p` need no attention inside a JSON string:
// none is '"', '\\' or a control character. Eight bytes at a time.
inline std::size_t plain_json_run(const char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
    const std::uint64_t hit = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w);
    if (hit & kHighs) break;
    i += 8;
  }
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++i;
  }
  return i;
}

}  // namespace tavlio::check
