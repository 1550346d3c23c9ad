/*
 * Finds a request's row by kind and name, checks its JSON arguments against the row's parameters
 * and runs the row's handler with the result. An unknown name, a bad argument or a standard
 * exception out of the handler is answered through the same reply as a failed result. Checking
 * splits the arguments in two: byte arrays are decoded into a map of their own, and the rest stays
 * in the JSON object that the other accessors read.
 */
#include "core/registry.h"

#include <algorithm>

#include "platform/base64.h"

namespace tavlio::core {
namespace {

// A typed array from the page travels as {"$b64": "..."}; a plain array of integers
// 0..255 is the bytes' documented form and stays accepted.
Result<Bytes> decode_bytes(const json& v) {
  // The marker object must hold exactly this one key; an object with more falls through to the
  // type error below.
  if (v.is_object() && v.size() == 1 && v.contains("$b64") && v["$b64"].is_string()) {
    auto decoded = platform::base64_decode(v["$b64"].get_ref<const std::string&>());
    if (!decoded) return Result<Bytes>::fail("invalid base64 byte data");
    return Result<Bytes>::ok(std::move(*decoded));
  }
  if (!v.is_array()) return Result<Bytes>::fail("invalid type: " + std::string(v.type_name()) + ", expected a sequence of bytes");
  Bytes out;
  out.reserve(v.size());
  for (const json& item : v) {
    // The JSON library parses non-negative integers as unsigned, but a value built in code may be
    // signed, so both are let in. 256 then fails the range test, -1 takes the next branch and 1.5
    // the last.
    if (item.is_number_unsigned() || (item.is_number_integer() && item.get<int64_t>() >= 0)) {
      uint64_t n = item.get<uint64_t>();
      if (n > 255) return Result<Bytes>::fail("invalid value: integer `" + std::to_string(n) + "`, expected u8");
      out.push_back(static_cast<uint8_t>(n));
    } else if (item.is_number_integer()) {
      return Result<Bytes>::fail("invalid value: integer `" + item.dump() + "`, expected u8");
    } else {
      return Result<Bytes>::fail("invalid type: " + std::string(item.type_name()) + " `" + item.dump() + "`, expected u8");
    }
  }
  return Result<Bytes>::ok(std::move(out));
}

// Empty when `v` has the type; else the reason.
std::string type_error(const json& v, Type type) {
  auto expected = [&](const char* what) { return "invalid type: " + std::string(v.type_name()) + ", expected " + what; };
  switch (type) {
    case Type::Text: return v.is_string() ? "" : expected("a string");
    case Type::Number: return v.is_number() ? "" : expected("a number");
    case Type::Boolean: return v.is_boolean() ? "" : expected("a boolean");
    case Type::Bytes:
    case Type::Any: return "";
  }
  return "";
}

}  // namespace

// The key must be present and checked as Text, as a required Text parameter is after check_args; a
// missing key is not tested for. The reference lives as long as this Args.
const std::string& Args::text(std::string_view key) const { return object_.find(key)->get_ref<const std::string&>(); }

const Bytes& Args::bytes(std::string_view key) const { return bytes_.find(key)->second; }

// An optional null stays in the object after checking, so the type is tested again here; null and
// absent both give the fallback.
std::string Args::text_or(std::string_view key, const std::string& fallback) const {
  auto it = object_.find(key);
  return it != object_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double Args::number_or(std::string_view key, double fallback) const {
  auto it = object_.find(key);
  return it != object_.end() && it->is_number() ? it->get<double>() : fallback;
}

// The reply comes after `fn` returns, so when `fn` throws nothing has been answered yet and the
// catch in Registry::run gives the one answer.
Handler answer_now(std::function<CommandResult(const Args&)> fn) {
  return [fn = std::move(fn)](const Args& args, const Reply& reply) { reply(fn(args)); };
}

Result<Args> check_args(const Row& row, json args) {
  Args out;
  if (args.is_object()) out.object_ = std::move(args);
  for (const Param& param : row.params) {
    auto fail = [&](const std::string& reason) {
      return Result<Args>::fail("invalid args `" + std::string(param.key) + "` for command `" + row.name + "`: " + reason);
    };
    auto it = out.object_.find(param.key);
    // Null counts as absent for an optional key only: a required Text key sent as null reaches
    // type_error and gives "invalid type: null, expected a string".
    bool absent = it == out.object_.end() || (!param.required && it->is_null());
    if (absent) {
      if (param.required) return fail("command " + row.name + " missing required key " + param.key);
      continue;
    }
    if (param.type == Type::Bytes) {
      auto bytes = decode_bytes(*it);
      if (!bytes) return fail(bytes.error());
      out.bytes_.emplace(param.key, std::move(bytes.value()));
      out.object_.erase(it);  // the decoded copy is the one kept
      continue;
    }
    if (std::string reason = type_error(*it, param.type); !reason.empty()) return fail(reason);
  }
  return Result<Args>::ok(std::move(out));
}

// Erasing or appending can move the rows, so pointers handed out by find do not survive this call.
void Registry::add(Row row) {
  auto same = [&](const Row& r) { return r.kind == row.kind && r.name == row.name; };
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), same), rows_.end());
  rows_.push_back(std::move(row));
}

Result<const Row*> Registry::find(Kind kind, const std::string& name) const {
  for (const Row& row : rows_)
    if (row.kind == kind && row.name == name) return Result<const Row*>::ok(&row);
  if (kind == Kind::Command) return Result<const Row*>::fail("Command " + name + " not found");
  return Result<const Row*>::fail("unknown service " + name);
}

void Registry::run(const Row& row, json args, const Reply& reply) const {
  auto checked = check_args(row, std::move(args));
  if (!checked) return reply(CommandResult::fail(checked.error()));
  try {
    // The checked arguments live only until this function returns, so a handler that replies later
    // must copy what it needs. It must not throw after replying, or the catch below answers a
    // second time.
    row.handler(checked.value(), reply);
  } catch (const std::exception& e) {
    reply(CommandResult::fail(e.what()));
  }
}

void Registry::call(Kind kind, const std::string& name, json args, const Reply& reply) const {
  auto row = find(kind, name);
  if (!row) return reply(CommandResult::fail(row.error()));
  run(*row.value(), std::move(args), reply);
}

}  // namespace tavlio::core
