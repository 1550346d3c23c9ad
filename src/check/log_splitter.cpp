#include "check/log_splitter.h"

namespace tavlio::check {
namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr std::size_t kMaxElement = 64u << 20;
}  // namespace

std::string LogSplitter::end_element() {
  std::string e = sink_(element_);
  element_.clear();
  state_ = State::AfterElement;
  return e;
}

std::string LogSplitter::feed(std::string_view piece) {
  if (!error_.empty()) return error_;
  const std::size_t n = piece.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = piece[i];
    switch (state_) {
      case State::BeforeArray:
        if (is_space(c)) break;
        if (c != '[') return error_ = "diff_log er ikke en JSON-liste";
        state_ = State::BeforeElement;
        break;
      case State::BeforeElement:
        if (is_space(c)) break;
        if (c == ']' && first_) {
          state_ = State::Done;
          break;
        }
        if (c == ']' || c == ',') return error_ = "diff_log er ikke gyldig JSON (tomt element i listen)";
        first_ = false;
        state_ = State::InElement;
        depth_ = 0, in_string_ = false, escaped_ = false;
        continue;  // the same character starts the element
      case State::InElement: {
        if (in_string_) {
          // Copy the run up to the next quote or backslash in one go.
          std::size_t j = i;
          while (j < n && piece[j] != '"' && piece[j] != '\\') ++j;
          if (escaped_ && j > i) j = i + 1;  // the escaped character itself
          element_.append(piece.data() + i, j - i);
          if (j > i) {
            escaped_ = false;
            i = j;
            continue;
          }
          element_ += c;
          if (escaped_) escaped_ = false;
          else if (c == '\\') escaped_ = true;
          else in_string_ = false;
          break;
        }
        if (depth_ == 0 && (c == ',' || c == ']' || is_space(c)) && !element_.empty()) {
          // A scalar element ends here.
          if (auto e = end_element(); !e.empty()) return error_ = e;
          continue;
        }
        element_ += c;
        if (c == '"') in_string_ = true;
        else if (c == '{' || c == '[') ++depth_;
        else if (c == '}' || c == ']') {
          if (--depth_ == 0) {
            if (auto e = end_element(); !e.empty()) return error_ = e;
          } else if (depth_ < 0) {
            return error_ = "diff_log er ikke gyldig JSON";
          }
        }
        if (element_.size() > kMaxElement) return error_ = "diff_log har en oppføring som er for stor";
        break;
      }
      case State::AfterElement:
        if (is_space(c)) break;
        if (c == ',') state_ = State::BeforeElement;
        else if (c == ']') state_ = State::Done;
        else return error_ = "diff_log er ikke gyldig JSON (ventet «,» eller «]»)";
        break;
      case State::Done:
        if (!is_space(c)) return error_ = "diff_log har tekst etter listen";
        break;
    }
    ++i;
  }
  return {};
}

std::string LogSplitter::finish() {
  if (!error_.empty()) return error_;
  if (state_ != State::Done) return error_ = "diff_log er avkortet eller ikke en fullstendig JSON-liste";
  return {};
}

}  // namespace tavlio::check
