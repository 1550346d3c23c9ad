/*
 * Escapes text for JSON strings, appending to the caller's buffer. The body function adds no
 * quotes, so a long string can be written in several pieces between quotes the caller supplies.
 */
#include "storage/json_text.h"

namespace tavlio::storage {

void append_json_string_body(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass unchanged, so a UTF-8 character split between two pieces still comes
    // out whole.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain_start, i - plain_start);
    plain_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
    }
  }
  // Copies what follows the last escape, or the whole text if nothing needed escaping.
  out.append(text.data() + plain_start, text.size() - plain_start);
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_json_string_body(out, text);
  out += '"';
}

}  // namespace tavlio::storage
