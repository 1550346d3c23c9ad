#pragma once
// Walks the edit log entry by entry and gathers what a teacher looks at: inputs,
// writing and active time, restores, tamper entries, added resources, large
// insertions, pasting kinds, implausible typing, time order, and whether the
// text after a restore continues the text before it. Holds only the current
// text and markup and a few figures, never the whole log.
#include <cstdint>
#include <string>
#include <string_view>

#include "check/record_report.h"
#include "check/typing_analysis.h"

namespace tavlio::check {

// The change [start, removed, inserted] that turns `prev` into `next` (common
// prefix and suffix kept; a surrogate pair is never split), as the editor's log
// computes it.
struct TextChange {
  std::size_t start = 0, removed = 0;
  std::u16string_view inserted;
};
TextChange diff_text(std::u16string_view prev, std::u16string_view next);

// Milliseconds since 1970 of an RFC 3339 time ("2026-03-05T09:05:03.007+01:00",
// "…Z"); false when the text is not one.
bool parse_rfc3339(std::string_view text, double& ms);

class LogAnalysis {
 public:
  LogAnalysis(const CheckOptions& options, RecordReport& report);

  // One element of the log's array, as JSON text. Answers an error text when the
  // log cannot be read on (not JSON, a change that does not fit).
  std::string add(std::string_view element);
  // After the last element.
  void finish();

  const std::u16string& last_text() const { return text_; }
  const std::u16string& last_markup() const { return markup_; }

 private:
  void malformed(std::size_t index, const std::string& why);
  void add_input(std::size_t index, double t, const std::u16string& type, std::u16string&& v, std::u16string&& h);
  void check_continuity(std::size_t index, double t, const std::u16string& type, const TextChange& change,
                        std::size_t inserted_chars);
  void moment(std::size_t index, double t, const char* kind, std::string text);
  void page_entry_full(std::string_view element);

  const CheckOptions& options_;
  RecordReport& report_;
  std::size_t index_ = 0;
  std::u16string text_, markup_;  // of the last input entry
  double last_t_ = -1e300;
  std::size_t order_breaks_ = 0, malformed_ = 0;
  std::size_t first_order_break_ = 0;
  std::string first_malformed_;
  bool after_restore_ = false;
  TypingAnalysis typing_;
  std::size_t inputs_since_checkpoint_ = 0;
};

}  // namespace tavlio::check
