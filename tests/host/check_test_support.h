#pragma once
// Helpers for the checker's tests: an edit log built entry by entry and a
// session delivered through the real export.
#include <nlohmann/json.hpp>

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
  std::string json_text() const { return entries.dump(); }
};

// Delivers through export_session; answers the record's path.
inline fs::path deliver(const storage::StorageContext& ctx, const std::string& name, const LogBuilder& log) {
  fs::create_directories(ctx.desktop_dir);
  auto result = storage::export_session(ctx, name, log.markup, log.text, log.json_text());
  if (!result) throw std::runtime_error(result.error());
  return ctx.desktop_dir / result.value()[0].get<std::string>();
}

// A 2026 time in ms, seconds after 09:00:00 UTC on 3 February.
inline double at(double seconds) { return 1770109200000.0 + seconds * 1000; }

}  // namespace tavlio::check::testing
