/*
 * Runs a state machine over JSON text that arrives in pieces and passes each top-level array
 * element to the sink once its end is seen. The state, nesting depth and string status are
 * members, so a piece may end anywhere, even between a backslash and the character it escapes. The
 * bytes of an unfinished element are kept for the next feed. The first error sticks and is what
 * later calls return. The caller feeds the pieces in order and then calls finish, which tells a
 * complete list from a cut one.
 */
#include "check/log_splitter.h"

#include "check/json_scan.h"

namespace tavlio::check {
namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// 64 MiB, measured after a piece for the element still open at its end, so one that never closes
// cannot grow without bound.
constexpr std::size_t kMaxElement = 64u << 20;
}  // namespace

// An element is handed on straight from the piece when it lies wholly inside
// it; only one that spans pieces is gathered in `element_`.
std::string LogSplitter::feed(std::string_view piece) {
  if (!error_.empty()) return error_;
  const std::size_t n = piece.size();
  std::size_t mark = 0;  // where the current element's bytes in this piece begin
  auto end_element = [&](std::size_t end) {
    std::string e;
    // Empty means the element began in this piece. For one carried over, `mark` is still 0, so the
    // append takes this piece from its start.
    if (element_.empty()) {
      e = sink_(piece.substr(mark, end - mark));
    } else {
      element_.append(piece.data() + mark, end - mark);
      e = sink_(element_);
      element_.clear();
    }
    state_ = State::AfterElement;
    return e;
  };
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
        // Only an untouched list may close here: `[]` is accepted, `[1,]` is an error.
        if (c == ']' && first_) {
          state_ = State::Done;
          break;
        }
        if (c == ']' || c == ',') return error_ = "diff_log er ikke gyldig JSON (tomt element i listen)";
        first_ = false;
        state_ = State::InElement;
        depth_ = 0, in_string_ = false, escaped_ = false, scalar_ = c != '{' && c != '[';
        mark = i;
        continue;  // the same character starts the element
      case State::InElement:
        if (in_string_) {
          if (escaped_) {
            escaped_ = false;
          } else if (std::size_t run = plain_json_run(piece.data() + i, n - i); run > 0) {
            i += run;
            continue;
          } else if (c == '\\') {
            escaped_ = true;
          } else if (c == '"') {
            in_string_ = false;
          }
          break;
        }
        if (c == '"') {
          in_string_ = true;
        } else if (scalar_ && depth_ == 0 && (c == ',' || c == ']' || is_space(c))) {
          // A bare number or word has no closing mark of its own. In `[12,3]` the comma ends `12`
          // and is then read again as the separator.
          if (auto e = end_element(i); !e.empty()) return error_ = e;
          continue;  // the same character follows the element
        } else if (c == '{' || c == '[') {
          ++depth_;
        } else if (c == '}' || c == ']') {
          if (--depth_ < 0) return error_ = "diff_log er ikke gyldig JSON";
          if (depth_ == 0 && !scalar_) {
            if (auto e = end_element(i + 1); !e.empty()) return error_ = e;
          }
        }
        break;
      case State::AfterElement:
        if (is_space(c)) break;
        if (c == ',') state_ = State::BeforeElement;
        else if (c == ']')
          state_ = State::Done;
        else
          return error_ = "diff_log er ikke gyldig JSON (ventet «,» eller «]»)";
        break;
      case State::Done:
        if (!is_space(c)) return error_ = "diff_log har tekst etter listen";
        break;
    }
    ++i;
  }
  if (state_ == State::InElement) {
    element_.append(piece.data() + mark, n - mark);
    if (element_.size() > kMaxElement) return error_ = "diff_log har en oppføring som er for stor";
  }
  return {};
}

std::string LogSplitter::finish() {
  if (!error_.empty()) return error_;
  if (state_ != State::Done) return error_ = "diff_log er avkortet eller ikke en fullstendig JSON-liste";
  return {};
}

}  // namespace tavlio::check
