// Delivery: the sealed record (<base>.tavlio) and the Word document (<base>.docx)
// on the Desktop, or in the home directory without one.
//
// The record is {"content","diff_log","hash","name","timestamp"}, compact, in that
// order. `diff_log` is the expanded edit log as JSON text; it is produced piece by
// piece and each piece goes straight into the seal and, escaped, into the file,
// so the expanded log (tens of megabytes) is never held in memory. The seal is
// only known at the end, and the file names depend on it, so the record is
// written under a temporary name and renamed last.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "config.h"
#include "platform/atomic_file.h"
#include "storage/docx_writer.h"
#include "storage/edit_log.h"
#include "storage/json_text.h"
#include "storage/seal.h"
#include "storage/storage.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

fs::path export_directory(const StorageContext& ctx) {
  std::error_code ec;
  if (!ctx.desktop_dir.empty() && fs::is_directory(ctx.desktop_dir, ec)) return ctx.desktop_dir;
  if (!ctx.home_dir.empty() && fs::is_directory(ctx.home_dir, ec)) return ctx.home_dir;
  return {};
}

struct LocalTime {
  std::string rfc3339;  // 2026-03-05T09:05:03.007+01:00
  std::string date;     // 05.03.2026
};

LocalTime local_time(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  long long seconds = since_epoch / 1000000000;
  long long nanos = since_epoch % 1000000000;
  if (nanos < 0) nanos += 1000000000, seconds -= 1;
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  localtime_r(&t, &tm);

  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  LocalTime out;
  out.rfc3339 = buf;
  if (nanos != 0) {
    char frac[16];
    if (nanos % 1000000 == 0) std::snprintf(frac, sizeof frac, ".%03lld", nanos / 1000000);
    else if (nanos % 1000 == 0)
      std::snprintf(frac, sizeof frac, ".%06lld", nanos / 1000);
    else
      std::snprintf(frac, sizeof frac, ".%09lld", nanos);
    out.rfc3339 += frac;
  }
  long offset_minutes = tm.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  if (offset_minutes < 0) offset_minutes = -offset_minutes;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset_minutes / 60, offset_minutes % 60);
  out.rfc3339 += buf;
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  out.date = buf;
  return out;
}

// Writes the record under a temporary name; answers the seal, or fails.
Result<std::string> write_record(platform::AtomicFile& file, const std::string& name, const std::string& content,
                                 const std::string& diff_log, const std::string& timestamp) {
  using R = Result<std::string>;
  DeliverySeal seal;
  seal.add(content);

  std::string buffer;
  std::string write_error;
  auto write_out = [&](bool force) {
    if ((force || buffer.size() >= kWriteChunk) && write_error.empty()) write_error = file.write(buffer);
    if (force || buffer.size() >= kWriteChunk) buffer.clear();
  };

  buffer.reserve(kWriteChunk * 2);
  buffer += "{\"content\":";
  append_json_string(buffer, content);
  buffer += ",\"diff_log\":\"";
  write_out(false);
  std::string expand_error = expand_edit_log(diff_log, [&](std::string_view piece) {
    seal.add(piece);
    append_json_string_body(buffer, piece);
    write_out(false);
  });
  if (!expand_error.empty()) return R::fail(expand_error);

  const std::string hash = seal.hex_digest();
  buffer += "\",\"hash\":\"" + hash + "\",\"name\":";
  append_json_string(buffer, name);
  buffer += ",\"timestamp\":\"" + timestamp + "\"}";
  write_out(true);
  if (!write_error.empty()) return R::fail(write_error);
  return R::ok(hash);
}

}  // namespace

CommandResult export_session(const StorageContext& ctx, const std::string& name, const std::string& content,
                             const std::string& text_content, const std::string& diff_log, ExportedFiles* written) {
  for (const std::string* text : {&name, &content, &text_content, &diff_log})
    if (!is_valid_utf8(*text)) return CommandResult::fail("The delivery holds text that is not valid UTF-8");

  const fs::path dir = export_directory(ctx);
  if (dir.empty()) return CommandResult::fail("Neither the Desktop nor the home directory could be resolved");
  const LocalTime now = local_time(std::chrono::system_clock::now());

  platform::AtomicFile record;
  if (auto e = record.open(dir); !e.empty()) return CommandResult::fail(e);
  Result<std::string> seal = write_record(record, name, content, diff_log, now.rfc3339);
  if (!seal) return CommandResult::fail(seal.error());  // the temporary file goes with `record`

  const std::string base = delivery_base_name(name, seal.value().substr(0, kShortSealLength));
  const std::string record_name = base + ".tavlio";
  const std::string document_name = base + ".docx";
  if (auto e = record.commit(record_name); !e.empty()) return CommandResult::fail(e);

  std::string docx;
  if (auto e = build_delivery_docx(name, now.date, text_content, docx); !e.empty()) return CommandResult::fail(e);
  platform::AtomicFile document;
  if (auto e = document.open(dir); !e.empty()) return CommandResult::fail(e);
  if (auto e = document.write(docx); !e.empty()) return CommandResult::fail(e);
  if (auto e = document.commit(document_name); !e.empty()) return CommandResult::fail(e);
  if (written) *written = {dir, seal.value()};

  return CommandResult::ok(json::array({record_name, document_name}));
}

}  // namespace tavlio::storage
