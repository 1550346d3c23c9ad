#pragma once
// Cuts the edit log's JSON text, arriving in pieces of any size, into its
// top-level array elements, so each entry can be parsed on its own and the
// whole log is never held in memory.
#include <functional>
#include <string>
#include <string_view>

namespace tavlio::check {

class LogSplitter {
 public:
  // Receives each element's JSON text; answers an error text to stop.
  using EntrySink = std::function<std::string(std::string_view element)>;
  explicit LogSplitter(EntrySink sink) : sink_(std::move(sink)) {}

  // Both answer an empty text, or why the log is not a JSON array (Norwegian).
  std::string feed(std::string_view piece);
  std::string finish();

 private:
  enum class State { BeforeArray, BeforeElement, InElement, AfterElement, Done };
  EntrySink sink_;
  State state_ = State::BeforeArray;
  std::string element_;
  int depth_ = 0;
  bool in_string_ = false, escaped_ = false, first_ = true, scalar_ = false;
  std::string error_;
};

}  // namespace tavlio::check
