#pragma once
// The lock's own entries of the edit log: incidents where the lock did not hold,
// keys from a synthetic keyboard, and what the machine looked like at the start.
#include <functional>
#include <string>
#include <string_view>

#include "check/record_report.h"
#include "storage/js_json.h"

namespace tavlio::check {

// Reads one entry whose event is `event` into `report`, calling `moment` with
// the kind and Norwegian text of what it shows. Answers false when the event is
// not one of the lock's; `fault` is set when the entry lacks a field it needs.
bool read_lock_entry(const storage::js::Value& entry, std::u16string_view event, double t, RecordReport& report,
                     std::string& fault, const std::function<void(const char* kind, std::string text)>& moment);

// "Et annet vindu lå over Tavlio", for a kind of incident (and a device for a lost grab).
std::string lock_incident_text(const std::string& kind, const std::string& device);

}  // namespace tavlio::check
