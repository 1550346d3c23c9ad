#pragma once
// Small text helpers of the checker.
#include <string>
#include <string_view>

namespace tavlio::check {

std::string utf8(std::u16string_view s);
// Local time of day, "09:05:03", of milliseconds since 1970.
std::string clock_time(double ms);
// The editor's HTML as the plain text a reader sees: tags dropped, block ends and
// <br> as line feeds, character references decoded.
std::string html_to_text(std::string_view html);
// Pieces between runs of white space, as the editor counts words.
std::size_t count_words(std::string_view text);
// Columns a UTF-8 text takes in a terminal (one per code point).
std::size_t display_width(std::string_view text);
// The text safe to print on a terminal: control characters (escape sequences
// included) become "?", so a crafted name cannot drive the teacher's terminal.
std::string printable(std::string_view text);
// "1:05:09" (hours:minutes:seconds) of a duration in milliseconds.
std::string duration_text(double ms);
// The last component of a '/'-separated path.
std::string file_name_of(const std::string& path);

}  // namespace tavlio::check
