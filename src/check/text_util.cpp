/*
 * Turns logged text, editor HTML and times into what the checker counts or prints. The functions
 * share no state and can be called in any order. Those that must see whole characters walk the
 * UTF-8 with next_code_point, which moves the index itself, while the HTML conversion copies
 * ordinary bytes unchanged and encodes only the character references.
 */
#include "check/text_util.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/utf8.h"
#include "storage/js_json.h"

namespace tavlio::check {
namespace {

using platform::append_utf8;
using platform::next_code_point;

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000 || cp == 0xfeff;
}

bool is_block_tag(std::string_view tag) {
  static const char* kBlocks[] = {"p",  "div", "br", "li", "ul",         "ol",  "h1", "h2",
                                  "h3", "h4",  "h5", "h6", "blockquote", "pre", "tr", "table"};
  for (const char* b : kBlocks)
    if (tag == b) return true;
  return false;
}

}  // namespace

std::string utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t c = s[i];
    // A high surrogate counts as a pair only if a low one follows; the ++i below then consumes
    // both. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate left alone
    // becomes U+FFFD, since UTF-8 cannot encode it.
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
      c = 0x10000 + ((c - 0xd800) << 10) + (s[++i] - 0xdc00);
    } else if (c >= 0xd800 && c <= 0xdfff) {
      c = 0xfffd;
    }
    append_utf8(out, c);
  }
  return out;
}

std::string clock_time(double ms) {
  // The cast drops the fraction, so 1999 ms still shows second 1.
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm tm {};
  localtime_r(&seconds, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

std::string html_to_text(std::string_view html) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      std::size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string_view tag = html.substr(i + 1, end - i - 1);
      const bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.remove_prefix(1);
      std::size_t name_end = 0;
      while (name_end < tag.size() && tag[name_end] != ' ' && tag[name_end] != '/' && tag[name_end] != '\t' &&
             tag[name_end] != '\n')
        ++name_end;
      std::string name(tag.substr(0, name_end));
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // A closing block tag or <br> ends the line unless the text is empty or already ends in a
      // line feed, so nested closings such as </li></ul> give one break. A <br> after a line feed
      // falls to the branch below and adds another: "a<br><br>b" keeps its blank line.
      if (is_block_tag(name) && (closing || name == "br") && !out.empty() && out.back() != '\n') out += '\n';
      else if (name == "br" && !out.empty())
        out += '\n';
      i = end + 1;
    } else if (c == '&') {
      std::size_t end = html.find(';', i);
      // A reference must close within ten bytes of the ampersand; otherwise ref stays empty and no
      // name below matches. This keeps a bare "&" from swallowing text up to some distant
      // semicolon.
      std::string_view ref = end == std::string_view::npos || end - i > 10 ? std::string_view() : html.substr(i + 1, end - i - 1);
      std::uint32_t cp = 0;
      if (ref == "amp") cp = '&';
      else if (ref == "lt")
        cp = '<';
      else if (ref == "gt")
        cp = '>';
      else if (ref == "quot")
        cp = '"';
      else if (ref == "apos")
        cp = '\'';
      else if (ref == "nbsp")
        cp = 0xa0;
      else if (ref.size() > 1 && ref[0] == '#')
        cp = static_cast<std::uint32_t>(ref[1] == 'x' ? std::strtoul(std::string(ref.substr(2)).c_str(), nullptr, 16)
                                                      : std::strtoul(std::string(ref.substr(1)).c_str(), nullptr, 10));
      // Zero means nothing was decoded, so the ampersand is kept as written and the scan goes on
      // just after it. "&#229;" gives 229 and is replaced whole by "å".
      if (cp && cp <= 0x10ffff) {
        append_utf8(out, cp);
        i = end + 1;
      } else {
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::size_t count_words(std::string_view text) {
  std::size_t words = 0, i = 0;
  bool in_word = false;
  while (i < text.size()) {
    const bool space = is_white_space(next_code_point(text, i));
    // A word is counted at its first character, so leading, trailing and repeated white space add
    // nothing.
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::size_t display_width(std::string_view text) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped: "å" is C3 A5 and counts once.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  return n;
}

std::string printable(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const std::uint32_t cp = next_code_point(text, i);
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0)) out += '?';
    else
      out.append(text.substr(start, i - start));
  }
  return out;
}

std::string duration_text(double ms) {
  if (ms < 0) ms = 0;
  // Rounds to the nearest second before splitting, so the parts always agree: 3908600 ms becomes
  // 3909 s, shown as 1:05:09.
  const long long total = static_cast<long long>(ms / 1000 + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buf;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tavlio::check
