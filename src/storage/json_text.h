#pragma once
// JSON string text for the files the host writes.
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace tavlio::storage {

// Appends `text` (UTF-8) as the inside of a JSON string, without the quotes:
// '"', '\\' and control characters are escaped (\b \f \n \r \t, else \u00xx);
// everything else, non-ASCII included, is copied as it is.
void append_json_string_body(std::string& out, std::string_view text);

// The same with the surrounding quotes.
void append_json_string(std::string& out, std::string_view text);

using platform::is_valid_utf8;

}  // namespace tavlio::storage
