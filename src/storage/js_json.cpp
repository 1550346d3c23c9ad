/*
 * Reads JSON text into Value trees and writes them back in JavaScript's form. Reader moves one
 * position through the text: parse_value looks at the next character and hands over to the parser
 * for that kind, and objects and arrays call it again for their members. A false return travels
 * straight up, with the first error kept. Writing walks the tree the same way, appending to the
 * caller's string, so one buffer can collect many values. Strings are UTF-8 in the text and UTF-16
 * in the tree, converted on the way in and out.
 */
#include "storage/js_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace tavlio::storage::js {

namespace {

// Bounds the parser's recursion, and with it the stack used. The outermost value has depth 0, so a
// value inside 256 containers is still accepted and one inside 257 is not.
constexpr int kMaxDepth = 256;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code points from 0x10000 up become a surrogate pair. U+1F600 leaves 0xf600, whose top bits 0x3d
// give d83d and whose low ten bits 0x200 give de00.
void append_utf16(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xd800 + (cp >> 10));
    out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
  }
}

// A canonical array index ("0", "17", below 2^32 - 1): JavaScript lists such
// keys first, in numeric order, whatever order they were added in.
bool is_array_index(std::u16string_view key, std::uint64_t& index) {
  // Ten digits are at most 9999999999, so the 64-bit sum below cannot overflow before it is
  // compared with the limit.
  if (key.empty() || key.size() > 10) return false;
  if (key.size() > 1 && key[0] == u'0') return false;
  index = 0;
  for (char16_t c : key) {
    if (c < u'0' || c > u'9') return false;
    index = index * 10 + (c - u'0');
  }
  return index < 4294967295ull;
}

}  // namespace

// A linear search. Values that are not objects have no keys and answer nullptr. The pointer goes
// into `values` and is good only while that vector is left unchanged.
const Value* Value::find(std::u16string_view key) const {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &values[i];
  return nullptr;
}

const std::u16string* Value::find_string(std::u16string_view key) const {
  const Value* v = find(key);
  return v && v->kind == Kind::String ? &v->string : nullptr;
}

std::u16string utf16_from_utf8(std::string_view s) {
  std::u16string out;
  // The byte count is enough room: UTF-8 never takes fewer bytes than UTF-16 takes units.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    append_utf16(out, platform::next_code_point(s, i));
  }
  return out;
}

// ---- reading ----

bool Reader::fail(const std::string& what) {
  // Only the first message is kept, so the place where parsing broke is not overwritten by a later
  // failure.
  if (error_.empty()) error_ = what + " at byte " + std::to_string(pos_);
  return false;
}

void Reader::skip_space() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

char Reader::peek() {
  skip_space();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool Reader::consume(char c) {
  // peek answers '\0' both at the end and for a real NUL byte; the position test stops
  // consume('\0') from stepping past the end.
  if (peek() != c || pos_ >= text_.size()) return false;
  ++pos_;
  return true;
}

bool Reader::at_end() {
  skip_space();
  return pos_ >= text_.size();
}

// Stops right after the value. Text that follows is left for the caller, who can test it with
// consume or at_end.
bool Reader::parse(Value& out) { return parse_value(out, 0); }

bool Reader::parse_value(Value& out, int depth) {
  if (depth > kMaxDepth) return fail("JSON nested too deeply");
  // Clears what the caller's object held before; the null and false cases below rely on these
  // defaults. After a failure `out` may be partly filled.
  out = Value{};
  switch (peek()) {
    case '{': return parse_object(out, depth);
    case '[': return parse_array(out, depth);
    case '"': out.kind = Value::Kind::String; return parse_string(out.string);
    case 't':
      // substr is cut short at the end of the text, so a truncated "tru" simply compares unequal.
      if (text_.substr(pos_, 4) != "true") return fail("unexpected character");
      pos_ += 4, out.kind = Value::Kind::Bool, out.boolean = true;
      return true;
    case 'f':
      if (text_.substr(pos_, 5) != "false") return fail("unexpected character");
      pos_ += 5, out.kind = Value::Kind::Bool;
      return true;
    case 'n':
      if (text_.substr(pos_, 4) != "null") return fail("unexpected character");
      pos_ += 4;
      return true;
    default:
      if (at_end()) return fail("unexpected end of JSON");
      out.kind = Value::Kind::Number;
      return parse_number(out.number);
  }
}

bool Reader::parse_object(Value& out, int depth) {
  out.kind = Value::Kind::Object;
  ++pos_;  // '{'
  if (consume('}')) return true;
  for (;;) {
    // Also reached after a comma, which is how a trailing comma in an object is refused.
    if (peek() != '"') return fail("expected a member name");
    std::u16string key;
    if (!parse_string(key)) return false;
    if (!consume(':')) return fail("expected ':'");
    Value value;
    if (!parse_value(value, depth + 1)) return false;
    // JSON.parse keeps the last value of a repeated key, at the first one's place.
    auto it = std::find(out.keys.begin(), out.keys.end(), key);
    if (it != out.keys.end()) {
      out.values[static_cast<std::size_t>(it - out.keys.begin())] = std::move(value);
    } else {
      out.keys.push_back(std::move(key));
      out.values.push_back(std::move(value));
    }
    if (consume(',')) continue;
    if (consume('}')) return true;
    return fail("expected ',' or '}'");
  }
}

bool Reader::parse_array(Value& out, int depth) {
  out.kind = Value::Kind::Array;
  ++pos_;  // '['
  if (consume(']')) return true;
  for (;;) {
    // The element is parsed in place at the back of the list, so a failure leaves it there half
    // read.
    out.items.emplace_back();
    if (!parse_value(out.items.back(), depth + 1)) return false;
    if (consume(',')) continue;
    if (consume(']')) return true;
    return fail("expected ',' or ']'");
  }
}

// Expects pos_ on the opening quote and leaves it just after the closing one.
bool Reader::parse_string(std::u16string& out) {
  ++pos_;  // '"'
  out.clear();
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
    if (c != '\\') {
      std::size_t run = pos_;
      // Plain ASCII runs are the common case: copy them without decoding,
      // found eight bytes at a time.
      constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      while (run + 8 <= text_.size()) {
        std::uint64_t w;
        std::memcpy(&w, text_.data() + run, 8);
        const std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
        // Each term sets a byte's high bit when that byte must stop the run: w itself for
        // non-ASCII, the XORed words where they became zero (a quote or backslash), the last for
        // bytes below 0x20. For example 0x1f - 0x20 wraps to 0xff and keeps its high bit, while
        // 'A' gives 0x21 and does not. The test only says that some byte in the eight stops the
        // run, so byte order is irrelevant.
        if ((w | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w)) & kHighs) break;
        run += 8;
      }
      // Finds the exact end, within the eight bytes that stopped the loop above or in the last few
      // bytes of the text.
      while (run < text_.size()) {
        unsigned char b = static_cast<unsigned char>(text_[run]);
        if (b >= 0x80 || b < 0x20 || b == '"' || b == '\\') break;
        ++run;
      }
      // An empty run means a non-ASCII byte, as the other stopping bytes were dealt with before;
      // it goes on to the UTF-8 decoder.
      if (run > pos_) {
        // Widened in place: append(first, last) would build a temporary string first.
        const std::size_t old_size = out.size();
        out.resize(old_size + (run - pos_));
        char16_t* dest = out.data() + old_size;
        for (std::size_t k = pos_; k < run; ++k) *dest++ = static_cast<unsigned char>(text_[k]);
        pos_ = run;
        continue;
      }
      std::uint32_t cp;
      if (!platform::decode_utf8(text_, pos_, cp)) return fail("invalid UTF-8 in string");
      append_utf16(out, cp);
      continue;
    }
    // A backslash as the last byte leaves the outer loop and is reported as an unterminated
    // string.
    if (++pos_ >= text_.size()) break;
    char e = text_[pos_++];
    switch (e) {
      case '"': out += u'"'; break;
      case '\\': out += u'\\'; break;
      case '/': out += u'/'; break;
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'u': {
        if (pos_ + 4 > text_.size()) return fail("bad \\u escape");
        unsigned unit = 0;
        for (int k = 0; k < 4; ++k) {
          int h = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
          if (h < 0) return fail("bad \\u escape");
          unit = unit * 16 + static_cast<unsigned>(h);
        }
        pos_ += 4;
        out += static_cast<char16_t>(unit);  // lone surrogates stay, as in JavaScript
        break;
      }
      default: return fail("bad escape in string");
    }
  }
  return fail("unterminated string");
}

bool Reader::parse_number(double& out) {
  // The JSON grammar is checked by hand because from_chars is more lenient: it would take "inf",
  // "nan" and "1.". After a leading 0 no more digits are read, so "01" yields 0 and leaves the "1"
  // to the caller.
  const std::size_t start = pos_;
  auto digit = [&](std::size_t k) { return k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; };
  std::size_t k = pos_;
  if (k < text_.size() && text_[k] == '-') ++k;
  if (!digit(k)) return fail("unexpected character");
  if (text_[k] == '0') ++k;
  else
    while (digit(k)) ++k;
  bool has_exponent = false;
  if (k < text_.size() && text_[k] == '.') {
    if (!digit(++k)) return fail("bad number");
    while (digit(k)) ++k;
  }
  if (k < text_.size() && (text_[k] == 'e' || text_[k] == 'E')) {
    has_exponent = true;
    ++k;
    if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
    if (!digit(k)) return fail("bad number");
    while (digit(k)) ++k;
  }
  pos_ = k;
  std::string_view token = text_.substr(start, k - start);
  const bool negative = token[0] == '-';
  // from_chars, unlike strtod, ignores the locale (a GTK program may use ',').
  auto [end, ec] = std::from_chars(token.data() + (negative ? 1 : 0), token.data() + token.size(), out);
  // from_chars leaves `out` unset here, so a value has to be chosen from the token's text:
  // "1e-400" becomes 0 and "1e400" infinity.
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero, too large is Infinity, as in JavaScript.
    std::size_t e = token.find_first_of("eE");
    bool tiny = has_exponent ? token[e + 1] == '-' : token.substr(negative ? 1 : 0, 2) == "0.";
    out = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc() || end != token.data() + token.size()) {
    return fail("bad number");
  }
  // The sign was kept from from_chars and is applied last, so "-0" gives negative zero and
  // "-1e400" negative infinity.
  if (negative) out = -out;
  return true;
}

// ---- writing ----

void append_quoted(std::string& out, std::u16string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = s[i];
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: out += "\\u00", out += kHex[c >> 4], out += kHex[c & 0xf];
      }
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c >= 0xd800 && c <= 0xdfff) {
      // A high surrogate followed by a low one is a single code point: d83d de00 becomes U+1F600,
      // written f0 9f 98 80. The extra ++i skips the low half, which would otherwise be written
      // again as a lone surrogate.
      if (c <= 0xdbff && i + 1 < n && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
        std::uint32_t cp = 0x10000 + ((c - 0xd800) << 10) + (s[i + 1] - 0xdc00);
        ++i;
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
      } else {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xf];
      }
    } else {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  out += '"';
}

void append_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0) {  // also -0
    out += '0';
    return;
  }
  if (d < 0) {
    out += '-';
    d = -d;
  }
  // Shortest round-trip digits, the same choice JavaScript makes.
  char buf[64];
  // The 64 bytes are ample for the shortest scientific form of a double, so ec is not consulted.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // d[.ddd]e±XX
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
  const int k = static_cast<int>(digits.size());
  // n is where the decimal point falls among the digits, and it picks the layout below.
  const int n = exponent + 1;  // value = 0.digits × 10^n
  // Whole numbers: 1500 has digits "15" and n = 4, so two zeros follow. 1e20 has n = 21 and is
  // still written out, while 1e21 has n = 22 and takes the exponent form.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 12.5 has "125" and n = 2.
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions: 0.001 has n = -2, giving two zeros before the 1. 0.000001, with n = -5, is
    // the smallest power of ten written this way.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    // Exponent form, with the point after the first digit: 1.5e-7 has digits "15" and n = -6, and
    // the exponent printed is n - 1.
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
}

void append_stringified(std::string& out, const Value& value) {
  switch (value.kind) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += value.boolean ? "true" : "false"; return;
    case Value::Kind::Number: append_number(out, value.number); return;
    case Value::Kind::String: append_quoted(out, value.string); return;
    case Value::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i) out += ',';
        append_stringified(out, value.items[i]);
      }
      out += ']';
      return;
    case Value::Kind::Object: {
      // JavaScript's property order: array indices ascending, then the rest as added.
      std::vector<std::pair<std::uint64_t, std::size_t>> indexed;
      std::vector<std::size_t> named;
      for (std::size_t i = 0; i < value.keys.size(); ++i) {
        std::uint64_t index;
        // Keys "b", "10", "2" come out as "2", "10", "b": the first list is sorted by number, the
        // second keeps its order.
        if (is_array_index(value.keys[i], index)) indexed.emplace_back(index, i);
        else
          named.push_back(i);
      }
      std::sort(indexed.begin(), indexed.end());
      out += '{';
      bool first = true;
      // Shared by both loops so that `first` carries over and a comma also separates the last
      // index from the first name.
      auto member = [&](std::size_t i) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, value.keys[i]);
        out += ':';
        append_stringified(out, value.values[i]);
      };
      for (auto& [index, i] : indexed) member(i);
      for (std::size_t i : named) member(i);
      out += '}';
      return;
    }
  }
}

}  // namespace tavlio::storage::js
