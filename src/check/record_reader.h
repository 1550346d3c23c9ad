#pragma once
// Reads a delivered record (*.tavlio) in one streaming pass.
//
// The record is one JSON object; its `diff_log` member is the edit log as JSON
// text inside a JSON string and can be hundreds of megabytes. The file is read
// in fixed-size blocks, the `diff_log` string is unescaped as it goes and its
// bytes are handed on piece by piece, so memory does not grow with the record.
// The other members are short and are kept whole (up to a limit).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavlio::check {

struct RecordReadHandlers {
  // A text member other than `diff_log` (content, hash, name, timestamp), whole.
  std::function<void(const std::string& key, std::string&& value)> on_text;
  // `diff_log` is starting; answers false when its bytes are not wanted.
  std::function<bool()> on_log_start;
  // The next piece of the unescaped `diff_log` text; answers an error text to stop.
  std::function<std::string(std::string_view piece)> on_log_piece;
  // A member the record should not have.
  std::function<void(const std::string& key)> on_unknown;
};

// Largest record accepted: far beyond a five-hour exam's.
inline constexpr std::uint64_t kMaxRecordBytes = 4ull << 30;
// Largest short member (content, name, hash, timestamp).
inline constexpr std::size_t kMaxTextMember = 32u << 20;

// Answers an empty text, or the reason in Norwegian why the file is not a record.
std::string read_record(const std::filesystem::path& path, const RecordReadHandlers& handlers);

}  // namespace tavlio::check
