#pragma once
// A writing session as the page saves it (ui/recovery-writer.js): the whole
// payload text, and the change text against the payload last saved. Used by the
// recovery tests and the recovery benchmark to drive the host as the page does.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "storage/js_json.h"

namespace tavlio::testing {

class PageSessionModel {
 public:
  std::u16string text;    // the editor's text
  std::u16string markup;  // its markup (the payload's htmlContent and the log's h)
  std::string name = "Kari Nordmann";
  std::string language = "nb";
  std::vector<std::string> pdf_names;
  std::int64_t clock = 1765800000000;
  int inputs = 0;

  PageSessionModel() { log_.push_back(R"({"t":1765800000000,"v":"","type":"init"})"); }

  // One input of the editor: the text and markup after it, and its type.
  void input(const std::u16string& new_text, const std::u16string& new_markup, const std::string& type) {
    clock += 137;
    ++inputs;
    log_.push_back("{\"t\":" + std::to_string(clock) + ",\"type\":" + quote(type) + ",\"dv\":" + change(text, new_text) +
                   ",\"dh\":" + change(markup, new_markup) + "}");
    text = new_text;
    markup = new_markup;
  }

  // Typing as a student types: letters, a deletion every sixth input, a new
  // paragraph now and then, and some characters that need care in JSON.
  void type_next() {
    static const std::u16string letters = u"Det var en gang ei jente som skrev om blåbær, \"sitat\" og 😀 ærlighet. ";
    std::u16string t = text;
    std::string type = "insertText";
    if (inputs % 6 == 5 && !t.empty()) {
      std::size_t cut = t.size() >= 2 && t[t.size() - 1] >= 0xdc00 && t[t.size() - 1] <= 0xdfff ? 2 : 1;
      t.erase(t.size() - cut);
      type = "deleteContentBackward";
    } else if (inputs % 97 == 96) {
      t += u'\n';
      type = "insertParagraph";
    } else {
      char16_t c = letters[next_letter_++ % letters.size()];
      t += c;
      if (c >= 0xd800 && c <= 0xdbff) t += letters[next_letter_++ % letters.size()];
    }
    input(t, markup_of(t), type);
  }

  void add_entry(const std::string& entry_json) { log_.push_back(entry_json); }

  std::string timestamp() const {
    std::time_t seconds = static_cast<std::time_t>(clock / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(clock % 1000));
    return std::string(buffer) + millis;
  }

  std::string whole_payload() const {
    return "{\"name\":" + quote(name) + ",\"htmlContent\":" + quote(markup) + ",\"diffLog\":[" + joined(0) +
           "],\"timestamp\":" + quote(timestamp()) + ",\"language\":" + quote(language) + ",\"pdfNames\":" + names_json() + "}";
  }

  // The change against the last saved state, as the page builds it.
  std::string change_text() const {
    std::vector<std::string> members;
    if (log_.size() > saved_count_) members.push_back("\"diffLog\":[" + joined(saved_count_) + "]");
    std::u16string html_json = storage::js::utf16_from_utf8(quote(markup));
    if (html_json != saved_html_json_) members.push_back("\"htmlContent\":" + change(saved_html_json_, html_json));
    if (language != saved_language_) members.push_back("\"language\":" + quote(language));
    if (name != saved_name_) members.push_back("\"name\":" + quote(name));
    if (names_json() != saved_names_) members.push_back("\"pdfNames\":" + names_json());
    if (timestamp() != saved_timestamp_) members.push_back("\"timestamp\":" + quote(timestamp()));
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    return out + "}";
  }

  const std::string& saved_timestamp() const { return saved_timestamp_; }

  void mark_saved() {
    saved_count_ = log_.size();
    saved_html_json_ = storage::js::utf16_from_utf8(quote(markup));
    saved_language_ = language;
    saved_name_ = name;
    saved_names_ = names_json();
    saved_timestamp_ = timestamp();
  }

  // Moves the clock on without an input (the 5-second save).
  void tick(std::int64_t ms) { clock += ms; }

  static std::u16string markup_of(const std::u16string& t) {
    std::u16string h = u"<p>";
    for (char16_t c : t) h += c == u'\n' ? std::u16string(u"</p><p>") : std::u16string(1, c);
    return h + u"</p>";
  }

  static std::string quote(const std::u16string& s) {
    std::string out;
    storage::js::append_quoted(out, s);
    return out;
  }
  static std::string quote(const std::string& s) { return quote(storage::js::utf16_from_utf8(s)); }

  // JSON.stringify([start, removed, inserted]) of the change from `before` to `after`,
  // never cutting a surrogate pair.
  static std::string change(const std::u16string& before, const std::u16string& after) {
    std::size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
    if (start > 0 && before[start - 1] >= 0xd800 && before[start - 1] <= 0xdbff) --start;
    std::size_t end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
      ++end;
    if (end > 0 && before[before.size() - end] >= 0xdc00 && before[before.size() - end] <= 0xdfff) --end;
    return "[" + std::to_string(start) + "," + std::to_string(before.size() - start - end) + "," +
           quote(after.substr(start, after.size() - start - end)) + "]";
  }

 private:
  std::string joined(std::size_t from) const {
    std::string out;
    for (std::size_t i = from; i < log_.size(); ++i) out += (i > from ? "," : "") + log_[i];
    return out;
  }
  std::string names_json() const {
    std::string out = "[";
    for (std::size_t i = 0; i < pdf_names.size(); ++i) out += (i ? "," : "") + quote(pdf_names[i]);
    return out + "]";
  }

  std::vector<std::string> log_;
  std::size_t next_letter_ = 0;
  std::size_t saved_count_ = 0;
  std::u16string saved_html_json_;
  std::string saved_language_, saved_name_, saved_names_, saved_timestamp_;
};

}  // namespace tavlio::testing
