/*
 * Replays the compact log from start to end and writes the full one as it goes. Entries are parsed
 * one at a time, and each change is applied to the running text and markup left by the input
 * entries before it, so order matters and the first error ends the run. Output gathers in a buffer
 * that is handed to the sink whenever it has grown large enough.
 */
#include "storage/edit_log.h"

#include <cmath>

#include "storage/js_json.h"

namespace tavlio::storage {
namespace {

using js::Value;
constexpr std::size_t kPieceSize = 256 * 1024;

class Expander {
 public:
  explicit Expander(const TextSink& sink) : sink_(sink) { buffer_.reserve(kPieceSize * 2); }

  std::string run(std::string_view compact) {
    js::Reader reader(compact);
    if (!reader.consume('[')) return "The edit log is not a JSON array";
    put("[");
    if (!reader.consume(']')) {
      for (std::size_t index = 0;; ++index) {
        Value entry;
        if (!reader.parse(entry)) return "The edit log is not valid JSON: " + reader.error();
        if (index) put(",");
        if (auto e = write_entry(entry); !e.empty()) return "Edit log entry " + std::to_string(index) + ": " + e;
        if (reader.consume(',')) continue;
        if (reader.consume(']')) break;
        return "The edit log is not valid JSON: expected ',' or ']' at byte " + std::to_string(reader.position());
      }
    }
    if (!reader.at_end()) return "The edit log is not valid JSON: text after the array";
    put("]");
    flush();
    return {};
  }

 private:
  // The size is tested after appending, so a piece can be larger than kPieceSize; one long entry
  // is not split.
  void put(std::string_view s) {
    buffer_ += s;
    if (buffer_.size() >= kPieceSize) flush();
  }
  // The sink gets a view of the buffer, which is cleared right after, so it must use or copy the
  // piece during the call.
  void flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

  std::string write_entry(const Value& entry) {
    // One of the two members is enough to make an entry compact; the other is then reported as
    // missing instead of the entry being copied as it stands.
    if (entry.kind == Value::Kind::Object && (entry.find(u"dv") || entry.find(u"dh"))) return write_compact_input(entry);
    if (entry.kind == Value::Kind::Object) {
      const Value* v = entry.find(u"v");
      const Value* h = entry.find(u"h");
      // Unless both are strings, the entry is still written but the base stays as it was.
      if (v && h && v->kind == Value::Kind::String && h->kind == Value::Kind::String) {
        text_ = v->string;
        markup_ = h->string;
      }
    }
    js::append_stringified(buffer_, entry);
    // append_stringified writes to the buffer directly, past the size test in put().
    if (buffer_.size() >= kPieceSize) flush();
    return {};
  }

  std::string write_compact_input(const Value& entry) {
    const Value* t = entry.find(u"t");
    const Value* type = entry.find(u"type");
    if (!t) return "input entry without \"t\"";
    if (!type) return "input entry without \"type\"";
    if (auto e = apply_log_change(entry.find(u"dv"), "dv", text_); !e.empty()) return e;
    if (auto e = apply_log_change(entry.find(u"dh"), "dh", markup_); !e.empty()) return e;
    put("{\"t\":");
    js::append_stringified(buffer_, *t);
    buffer_ += ",\"v\":";
    js::append_quoted(buffer_, text_);
    buffer_ += ",\"h\":";
    js::append_quoted(buffer_, markup_);
    buffer_ += ",\"type\":";
    js::append_stringified(buffer_, *type);
    // The last piece goes through put() so that the size is tested once the entry is complete.
    put("}");
    return {};
  }

  const TextSink& sink_;
  std::string buffer_;
  std::u16string text_;    // `v` of the last input entry
  std::u16string markup_;  // `h` of the last input entry
};

}  // namespace

// With "abcd" as target, [1, 2, "X"] gives "aXd". The target is changed only after all checks have
// passed.
std::string apply_log_change(const js::Value* change, const char* key, std::u16string& target) {
  const std::string name = std::string("\"") + key + "\"";
  if (!change) return "input entry without " + name;
  if (change->kind != Value::Kind::Array || change->items.size() != 3 || change->items[0].kind != Value::Kind::Number ||
      change->items[1].kind != Value::Kind::Number || change->items[2].kind != Value::Kind::String)
    return name + " is not [start, removed, inserted]";
  const double start = change->items[0].number, removed = change->items[1].number;
  // The upper bound is 2^53 - 1, up to which a double holds each whole number exactly. NaN fails
  // the first comparison.
  auto is_count = [](double d) { return d >= 0 && d == std::floor(d) && d <= 9007199254740991.0; };
  if (!is_count(start) || !is_count(removed)) return name + " has an offset that is not a whole number of 0 or more";
  const double length = static_cast<double>(target.size());
  // Compares with what is left after start: for length 4, start 3 and removed 2, 2 > 1 is refused.
  if (start > length || removed > length - start)
    return name + " removes " + std::to_string(static_cast<long long>(removed)) + " code units at " +
           std::to_string(static_cast<long long>(start)) + " from a text of " + std::to_string(target.size());
  target.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed), change->items[2].string);
  return {};
}

std::string expand_edit_log(std::string_view compact_log, const TextSink& sink) { return Expander(sink).run(compact_log); }

}  // namespace tavlio::storage
