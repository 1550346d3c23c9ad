/*
 * Turns a Range header into the inclusive first and last byte to serve. Blanks are trimmed, the
 * text is split at the first dash, and either a suffix ("-500") or a start with an optional end is
 * worked out and cut to `size`. What cannot be parsed falls back to the whole.
 */
#include "platform/byte_range.h"

#include <charconv>
#include <optional>

namespace tavlio::platform {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole run of decimal digits, or nothing (empty, a sign, other characters, overflow).
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring `end` at the end of the text rejects trailing characters, so "1-2-3" fails on its
  // second part, "2-3".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ByteRange parse_byte_range(std::string_view header, std::uint64_t size) {
  const ByteRange whole;
  header = trimmed(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return whole;
  std::string_view spec = trimmed(header.substr(kUnit.size()));
  if (spec.find(',') != std::string_view::npos) return whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view from = trimmed(spec.substr(0, dash));
  std::string_view to = trimmed(spec.substr(dash + 1));

  if (from.empty()) {  // the last N bytes
    auto count = number(to);
    if (!count) return whole;
    if (*count == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable};
    // "bytes=-500" of 1000 bytes gives 500 to 999; of 300 bytes it gives all, 0 to 299.
    std::uint64_t n = *count < size ? *count : size;
    return {ByteRange::Kind::Part, size - n, size - 1};
  }
  auto first = number(from);
  if (!first) return whole;
  // An open end becomes the largest number, which the last line cuts to size - 1.
  std::optional<std::uint64_t> last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(to);
  if (!last || *last < *first) return whole;
  // Also catches size 0, so size - 1 below cannot wrap around. For 1000 bytes, "bytes=0-65535"
  // then gives 0 to 999.
  if (*first >= size) return {ByteRange::Kind::Unsatisfiable};
  return {ByteRange::Kind::Part, *first, *last < size ? *last : size - 1};
}

}  // namespace tavlio::platform
