#pragma once
// JSON as the web page's JavaScript sees it: strings are UTF-16 code units (lone
// surrogates included), numbers are doubles, object members keep JavaScript's
// property order, and text is written exactly as JSON.stringify writes it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavlio::storage::js {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::u16string string;
  std::vector<Value> items;          // Array
  std::vector<std::u16string> keys;  // Object: keys and values side by side,
  std::vector<Value> values;         // in the order JSON.parse would give them

  // The member's value, or nullptr.
  const Value* find(std::u16string_view key) const;
  // The member's text when it is a string, else nullptr.
  const std::u16string* find_string(std::u16string_view key) const;
};

// Reads JSON values one at a time from a text, so a long array can be walked
// entry by entry without building all of it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_space();
  // The next character after white space, or '\0' at the end.
  char peek();
  bool consume(char c);
  bool at_end();
  // Parses one value; false with error() set when the text is not JSON.
  bool parse(Value& out);
  const std::string& error() const { return error_; }
  std::size_t position() const { return pos_; }

 private:
  bool fail(const std::string& what);
  bool parse_string(std::u16string& out);
  bool parse_number(double& out);
  bool parse_object(Value& out, int depth);
  bool parse_array(Value& out, int depth);
  bool parse_value(Value& out, int depth);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// JSON.stringify's text for a string: '"', '\\' and control characters escaped
// (\b \t \n \f \r, else \u00xx), lone surrogates as \udxxx, all else as UTF-8.
void append_quoted(std::string& out, std::u16string_view s);
// JavaScript's Number to string, as JSON.stringify prints it (non-finite → null).
void append_number(std::string& out, double d);
// JSON.stringify(value).
void append_stringified(std::string& out, const Value& value);

std::u16string utf16_from_utf8(std::string_view s);

}  // namespace tavlio::storage::js
