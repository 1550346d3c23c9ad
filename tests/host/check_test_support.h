#pragma once
// Helpers for the checker's tests: an edit log built entry by entry and a
// session delivered through the real export.
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "storage_test_support.h"

namespace tavlio::check::testing {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// A full-snapshot edit log; the markup of each text is one paragraph.
struct LogBuilder {
  ojson entries = ojson::array();
  std::string text, markup;

  LogBuilder& init(double t) {
    entries.push_back({{"t", t}, {"v", ""}, {"type", "init"}});
    return *this;
  }
  LogBuilder& input(double t, const std::string& v, const std::string& type = "insertText") {
    text = v;
    markup = v.empty() ? "" : "<p>" + v + "</p>";
    entries.push_back({{"t", t}, {"v", text}, {"h", markup}, {"type", type}});
    return *this;
  }
  // Typing `more` one character per input, `step` ms apart.
  LogBuilder& type_text(double& t, const std::string& more, double step) {
    for (char c : more) input(t += step, text + c);
    return *this;
  }
  LogBuilder& restored(double t, const std::string& from) {
    entries.push_back({{"t", t}, {"event", "SESSION_RESTORED"}, {"restoredFrom", from}});
    return *this;
  }
  LogBuilder& tamper(double t) {
    entries.push_back({{"t", t}, {"event", "RECOVERY_TAMPER_DETECTED"}});
    return *this;
  }
  LogBuilder& resource(double t, const std::string& name) {
    entries.push_back({{"t", t}, {"event", "EXTRA_RESOURCE_ADDED"}, {"name", name}});
    return *this;
  }
  // Any event entry: {"t", "event", ...fields in order}.
  LogBuilder& event(double t, const std::string& name, const ojson& fields = ojson::object()) {
    ojson e = {{"t", t}, {"event", name}};
    for (const auto& [key, value] : fields.items()) e[key] = value;
    entries.push_back(e);
    return *this;
  }
  std::string json_text() const { return entries.dump(); }
};

// An RFC 3339 time in UTC with milliseconds, as the record's timestamp has it.
inline std::string utc_text(double ms) {
  const auto whole = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, static_cast<int>(static_cast<long long>(ms) % 1000));
  return buf;
}

// Sets the record's delivery time (not sealed), leaving every other byte as export wrote it.
inline void set_delivery_time(const fs::path& record, double ms) {
  std::string text = storage::testing::read_file(record);
  const std::string key = "\"timestamp\":\"";
  const std::size_t at = text.rfind(key) + key.size();
  text.replace(at, text.find('"', at) - at, utc_text(ms));
  storage::testing::write_file(record, text);
}

// Delivers through export_session, a minute after the log's last entry (the
// session's own time, not today's); answers the record's path.
inline fs::path deliver(const storage::StorageContext& ctx, const std::string& name, const LogBuilder& log) {
  fs::create_directories(ctx.desktop_dir);
  auto result = storage::export_session(ctx, name, log.markup, log.text, log.json_text());
  if (!result) throw std::runtime_error(result.error());
  const fs::path record = ctx.desktop_dir / result.value()[0].get<std::string>();
  if (!log.entries.empty()) set_delivery_time(record, log.entries.back()["t"].get<double>() + 60000);
  return record;
}

// A 2026 time in ms, seconds after 09:00:00 UTC on 3 February.
inline double at(double seconds) { return 1770109200000.0 + seconds * 1000; }

// tavlio-check as a teacher runs it, in Norway's time zone.
inline platform::ChildOutcome run_check(std::vector<std::string> args) {
  args.insert(args.begin(), TAVLIO_CHECK_BINARY);
  return platform::run_child_process(args, 120, {"TZ=Europe/Oslo"});
}

}  // namespace tavlio::check::testing
