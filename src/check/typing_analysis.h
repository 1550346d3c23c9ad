#pragma once
// Finds stretches of a writing process that no person produces: text arriving
// in pieces of several characters per input, faster than anyone types, or with
// intervals as even as a clock's. Works on a sliding window of the last inputs
// and reports each such stretch once, with its time span, however long it is.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace tavlio::check {

struct TypingStretch {
  std::size_t first_entry = 0;  // index in the log
  double first_t = 0, last_t = 0;
  std::size_t inputs = 0, chars = 0;
  std::string why;  // Norwegian, for the teacher
};

class TypingAnalysis {
 public:
  explicit TypingAnalysis(std::function<void(const TypingStretch&)> on_stretch) : on_stretch_(std::move(on_stretch)) {}

  // One input that adds or removes text, not a paste (`type` as logged,
  // `inserted` the text it added, `chars` its length in characters).
  void add(std::size_t entry, double t, const std::u16string& type, std::u16string_view inserted, std::size_t chars);
  // Something that is not typing came between (a paste, a restore, an event).
  void interrupt();
  // After the last entry.
  void finish() { interrupt(); }

 private:
  struct Input {
    std::size_t entry;
    double t;
    std::size_t chars;
    bool piece, keyboard_piece;
    std::u16string key;  // type and inserted text: a held key repeats both
  };
  std::string judge() const;
  void close_stretch();

  std::function<void(const TypingStretch&)> on_stretch_;
  std::deque<Input> window_;
  TypingStretch stretch_;
  bool open_ = false;
  // Inputs since the open stretch last flagged: they join it if it flags again
  // before a whole window has passed, so one stretch is one line.
  std::size_t quiet_inputs_ = 0, quiet_chars_ = 0;
};

}  // namespace tavlio::check
