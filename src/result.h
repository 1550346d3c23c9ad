#pragma once
// The outcome of a host operation: a value, or an error text for the page.
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace tavlio {

using json = nlohmann::json;

template <typename T>
class Result {
 public:
  static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result fail(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool is_ok() const { return state_.index() == 0; }
  explicit operator bool() const { return is_ok(); }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, typename V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, std::string> state_;
};

// A command's outcome: JSON (null for nothing) or an error text.
using CommandResult = Result<json>;

inline CommandResult nothing() { return CommandResult::ok(nullptr); }

}  // namespace tavlio
