#pragma once
// UTF-8 for the whole host: reading one code point, checking a text, writing one code
// point. Every place that walks or builds UTF-8 text uses these.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlio::platform {

// Decodes the UTF-8 sequence at s[i] into `cp` and moves `i` past it. False, with
// `i` unchanged, when it is not well-formed: a stray or truncated byte, an overlong
// form, a surrogate or a value past U+10FFFF. Callers that go on past a bad byte
// take it as U+FFFD and step one byte, as decoders in browsers do.
inline bool decode_utf8(std::string_view s, std::size_t& i, std::uint32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t len;
  if (c < 0x80) len = 1, cp = c;
  else if ((c & 0xe0) == 0xc0)
    len = 2, cp = c & 0x1f;
  else if ((c & 0xf0) == 0xe0)
    len = 3, cp = c & 0x0f;
  else if ((c & 0xf8) == 0xf0)
    len = 4, cp = c & 0x07;
  else
    return false;
  if (i + len > s.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return false;
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
  i += len;
  return true;
}

// The next code point of `s` from `i`, U+FFFD (one byte consumed) where it is not
// well-formed. `i` must be below s.size().
inline std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  std::uint32_t cp;
  if (decode_utf8(s, i, cp)) return cp;
  ++i;
  return 0xfffd;
}

inline bool is_valid_utf8(std::string_view s) {
  std::uint32_t cp;
  for (std::size_t i = 0; i < s.size();)
    if (!decode_utf8(s, i, cp)) return false;
  return true;
}

// A surrogate code point (a lone one in UTF-16 text) is written as its three bytes,
// as JavaScript engines write such strings.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace tavlio::platform
