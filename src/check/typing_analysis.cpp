#include "check/typing_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace tavlio::check {
namespace {

// The thresholds, and the figures they rest on.
//
// - Dhakal, Feit, Kristensson & Oulasvirta (2018), "Observations on typing from
//   136 million keystrokes", CHI 2018: 168,000 typists averaged 52 words a
//   minute, about 240 ms between keys; the fastest few typed about 120 words a
//   minute, about 10 characters a second or 100 ms between keys.
// - Conijn, Roeser & van Zaanen (2019), "Understanding the keystroke log: the
//   effect of writing task on keystroke features", Reading and Writing 32(9),
//   doi 10.1007/s11145-019-09953-8: composing is slower and more paused than
//   copying; pauses before words and sentences are longer than within words.
// - "Developing pause thresholds for keystroke logging analysis" (Umeå
//   University; 46 pupils in northern Sweden, Norway and Finland): pupils' speed
//   varies widely, so a fixed speed says little about one pupil. The rules here
//   therefore only flag what no person produces, never "faster than usual".
// - Hayes (2012); Baaijen, Galbraith & de Glopper (2012): long pauses are
//   followed by bursts, so a person's intervals spread about as widely as their
//   mean, never within a few per cent of it.
// - A key held down repeats at the keyboard's rate (X's default 25 a second,
//   40 ms): the same key again within kRepeatMs is the keyboard, not the writer.
constexpr std::size_t kWindow = 20;                 // inputs judged together
constexpr std::size_t kKeystrokeChars = 3;          // one key (or a dead-key pair) adds at most this
constexpr std::size_t kKeyboardPiecesInWindow = 5;  // insertText adding 4+ characters: no key does that
constexpr double kFastestMedianMs = 80;             // 12.5 keys a second held over 20 keys: beyond the fastest 120 wpm
constexpr double kFastestCharsPerSecond = 15;       // 180 wpm held over 20 inputs, however they are cut
constexpr double kPieceShare = 0.75;                // pieces in the window (word choices follow typed letters)
constexpr double kPieceMedianMs = 700;              // a word chosen from a list takes longer than this
constexpr double kMostRegularSpread = 0.15;         // spread / mean of the intervals
constexpr double kRegularBelowMs = 1000;            // regularity only counts between inputs less than 1 s apart
constexpr double kRepeatMs = 100;

std::string number(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  std::string text = buf;
  std::replace(text.begin(), text.end(), '.', ',');  // Norwegian decimal comma
  return text;
}

}  // namespace

void TypingAnalysis::add(std::size_t entry, double t, const std::u16string& type, std::u16string_view inserted,
                         std::size_t chars) {
  std::u16string key = type + u"\x1f" + std::u16string(inserted);
  if (!window_.empty() && window_.back().key == key && t - window_.back().t < kRepeatMs) {
    window_.back().t = t;  // a held key: the keyboard's repeat says nothing about the writer
    if (open_) stretch_.last_t = t;
    return;
  }
  const bool piece = chars > kKeystrokeChars;
  const bool keyboard_piece = piece && (type == u"insertText" || type == u"insertCompositionText");
  window_.push_back({entry, t, chars, piece, keyboard_piece, std::move(key)});
  if (window_.size() > kWindow) window_.pop_front();
  if (window_.size() < kWindow) return;

  const std::string why = judge();
  if (why.empty()) {
    if (!open_) return;
    ++quiet_inputs_, quiet_chars_ += chars;
    if (quiet_inputs_ >= kWindow) close_stretch();
  } else if (!open_) {
    open_ = true;
    quiet_inputs_ = quiet_chars_ = 0;
    stretch_ = {window_.front().entry, window_.front().t, t, window_.size(), 0, why};
    for (const Input& in : window_) stretch_.chars += in.chars;
  } else {
    stretch_.last_t = t;
    stretch_.inputs += quiet_inputs_ + 1;
    stretch_.chars += quiet_chars_ + chars;
    quiet_inputs_ = quiet_chars_ = 0;
  }
}

void TypingAnalysis::interrupt() {
  close_stretch();
  window_.clear();
}

void TypingAnalysis::close_stretch() {
  if (!open_) return;
  open_ = false;
  on_stretch_(stretch_);
}

std::string TypingAnalysis::judge() const {
  std::vector<double> gaps;
  std::size_t pieces = 0, keyboard_pieces = 0, chars = 0;
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (i > 0) gaps.push_back(window_[i].t - window_[i - 1].t);
    pieces += window_[i].piece;
    keyboard_pieces += window_[i].keyboard_piece;
    chars += window_[i].chars;
  }
  const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
  double spread = 0;
  for (double g : gaps) spread += (g - mean) * (g - mean);
  spread = std::sqrt(spread / static_cast<double>(gaps.size()));
  std::vector<double> sorted = gaps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double seconds = (window_.back().t - window_.front().t) / 1000;
  const double per_input = static_cast<double>(chars) / static_cast<double>(window_.size());

  const bool mostly_pieces = static_cast<double>(pieces) >= kPieceShare * kWindow && median < kPieceMedianMs;
  if (keyboard_pieces >= kKeyboardPiecesInWindow || mostly_pieces)
    return "tekst i biter (" + number("%.1f", per_input) + " tegn per inndata, " + number("%.0f", median) +
           " ms mellom), ikke tastetrykk";
  if (median < kFastestMedianMs)
    return "raskere enn en person skriver (" + number("%.0f", median > 0 ? 1000 / median : 1000) + " tastetrykk i sekundet)";
  if (seconds > 0 && static_cast<double>(chars) / seconds > kFastestCharsPerSecond)
    return "raskere enn en person skriver (" + number("%.0f", static_cast<double>(chars) / seconds) + " tegn i sekundet)";
  if (mean < kRegularBelowMs && spread < kMostRegularSpread * mean)
    return "maskinjevn (" + number("%.0f", mean) + " ms mellom inndata, spredning " + number("%.1f", spread) + " ms)";
  return {};
}

}  // namespace tavlio::check
