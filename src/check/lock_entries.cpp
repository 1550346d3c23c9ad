/*
 * Turns the lock's three events into figures in the report and Norwegian sentences handed to
 * `moment`. LogAnalysis::add offers each entry that has only an event to read_lock_entry first and
 * goes on to its own events when the answer is false. An answer of true with `fault` filled in
 * means the event was recognised but lacked a field; such an entry leaves the report as it was,
 * because the fields are checked before anything is written.
 */
#include "check/lock_entries.h"

#include <cmath>

#include "check/text_util.h"

namespace tavlio::check {
namespace {

using storage::js::Value;

// A count or a duration: a whole session's worth at most (a year), so sums and
// texts stay meaningful whatever a record holds.
const Value* number_member(const Value& entry, std::u16string_view key) {
  // 31 536 000 000 ms. The same ceiling holds for key counts, which also keeps the later casts to
  // integers within range. NaN fails both comparisons and gives null.
  constexpr double kMost = 365 * 24 * 3600 * 1000.0;
  const Value* v = entry.find(key);
  return v && v->kind == Value::Kind::Number && v->number >= 0 && v->number <= kMost ? v : nullptr;
}

// Keep in step with lock_incident_text: a kind that has a sentence there but is absent here is
// described correctly yet counted as "other".
const char* const kIncidentKinds[] = {
    "grab_lost", "close_refused", "unmapped",       "covered",          "moved",
    "resized",   "focus_taken",   "foreign_window", "monitors_changed", "keyboard_held_at_start"};

// Kinds this checker does not know are counted together, so a record cannot
// make the list of kinds grow without end.
std::string counted_kind(const std::string& kind) {
  for (const char* known : kIncidentKinds)
    if (kind == known) return kind;
  return "other";
}

std::string seconds_text(double ms) {
  if (ms < 1000) return std::to_string(static_cast<long long>(std::round(ms))) + " ms";
  // Up to two minutes the time is shown in tenths with a decimal comma: 1540 ms is rounded to 15
  // tenths, and the comma goes in before the last digit, giving "1,5 s".
  if (ms < 120000) {
    std::string s = std::to_string(static_cast<long long>(std::round(ms / 100)));
    if (s.size() == 1) s.insert(0, "0");
    s.insert(s.size() - 1, ",");
    return s + " s";
  }
  return duration_text(ms);
}

// Kinds stay in the order they first appear. A linear search is enough, since counted_kind lets
// through at most eleven different names.
void count_kind(RecordReport& report, const std::string& kind) {
  for (auto& [known, count] : report.lock_kinds)
    if (known == kind) return void(++count);
  report.lock_kinds.emplace_back(kind, 1);
}

}  // namespace

std::string lock_incident_text(const std::string& kind, const std::string& device) {
  // The device matters for this kind alone. A missing device arrives as an empty string and gets
  // the wording that names both.
  if (kind == "grab_lost")
    return device == "pointer"    ? "et annet program tok musa"
           : device == "keyboard" ? "et annet program tok tastaturet"
                                  : "et annet program tok tastaturet eller musa";
  if (kind == "close_refused") return "et annet program prøvde å lukke Tavlio (avvist)";
  if (kind == "unmapped") return "vinduet ble skjult";
  if (kind == "covered") return "et annet vindu lå over Tavlio";
  if (kind == "moved") return "vinduet ble flyttet";
  if (kind == "resized") return "vinduet dekket ikke hele skjermen";
  if (kind == "focus_taken") return "et annet vindu tok fokus";
  if (kind == "foreign_window") return "et vindu fra et annet program lå over eksamen";
  if (kind == "monitors_changed") return "skjermoppsettet ble endret";
  if (kind == "keyboard_held_at_start") return "tastaturet var holdt av et annet program da økta skulle starte";
  // The collective name from counted_kind, so a name taken from the report's list of kinds also
  // has a text. An unknown kind straight from an entry is quoted instead.
  if (kind == "other") return "ukjent slag";
  return "ukjent slag «" + kind + "»";
}

bool read_lock_entry(const Value& entry, std::u16string_view event, double t, RecordReport& report, std::string& fault,
                     const std::function<void(const char* kind, std::string text)>& moment) {
  if (event == u"LOCK_INCIDENT") {
    const std::u16string* kind = entry.find_string(u"kind");
    const Value* ms = number_member(entry, u"ms");
    // The comma operator sets the fault and then returns true: the event is the lock's, so the
    // caller must not try it as one of its own.
    if (!kind || !ms) return fault = "(låshendelse) mangler kind eller ms", true;
    const std::u16string* device = entry.find_string(u"device");
    const Value* open = entry.find(u"open");
    // A missing `open`, or one that is not a boolean, counts as an incident that has ended.
    const bool still_open = open && open->kind == Value::Kind::Bool && open->boolean;
    const std::string kind_text = utf8(*kind);
    ++report.lock_incidents;
    report.open_lock_incidents += still_open;
    report.lock_incident_ms += ms->number;
    count_kind(report, counted_kind(kind_text));
    std::string text = "Låsen holdt ikke: " + lock_incident_text(kind_text, device ? utf8(*device) : "");
    // An open incident shows its duration even at 0 ms; an ended one does so only above zero.
    if (still_open) text += " (fortsatt ved innleveringen, i " + seconds_text(ms->number) + ")";
    else if (ms->number > 0)
      text += " (i " + seconds_text(ms->number) + ")";
    moment("lock", text);
    return true;
  }
  if (event == u"SYNTHETIC_INPUT") {
    const Value* keys = number_member(entry, u"keys");
    if (!keys) return fault = "(syntetisk inndata) mangler keys", true;
    // Must come before the sum grows. With 0 keys at t=10 and 5 keys at t=20, the first time
    // becomes 20.
    if (report.synthetic_keys == 0) report.first_synthetic_t = t;
    report.synthetic_keys += static_cast<std::size_t>(keys->number);
    const Value* first = entry.find(u"first");
    const bool is_first = first && first->kind == Value::Kind::Bool && first->boolean;
    moment("synthetic", is_first ? "Første tastetrykk fra et syntetisk tastatur (et program eller skjermtastatur)"
                                 : std::to_string(static_cast<long long>(keys->number)) +
                                       " tastetrykk fra et syntetisk tastatur siste minutt");
    return true;
  }
  if (event == u"LOCK_ENVIRONMENT") {
    const Value* monitors = entry.find(u"monitors");
    const std::u16string* virtualised = entry.find_string(u"virtualised");
    const Value* others = entry.find(u"otherWindows");
    if (!monitors || monitors->kind != Value::Kind::Array || !virtualised || !others || others->kind != Value::Kind::Array)
      return fault = "(maskinen ved start) mangler monitors, virtualised eller otherWindows", true;
    report.have_environment = true;
    report.monitors = monitors->items.size();
    report.virtualised = utf8(*virtualised);
    // A later environment entry replaces the earlier one instead of adding to it.
    report.other_windows.clear();
    for (const Value& w : others->items)
      if (w.kind == Value::Kind::String) report.other_windows.push_back(utf8(w.string));
    std::string text = std::to_string(report.monitors) + (report.monitors == 1 ? " skjerm" : " skjermer");
    text += report.virtualised == "none" ? ", ikke virtuell maskin" : ", virtuell maskin (" + report.virtualised + ")";
    if (report.other_windows.empty()) {
      text += ", ingen andre programvinduer";
    } else {
      text += ", andre programvinduer: ";
      for (std::size_t i = 0; i < report.other_windows.size(); ++i) text += (i ? ", " : "") + report.other_windows[i];
    }
    moment("environment", "Maskinen ved start: " + text);
    return true;
  }
  return false;
}

}  // namespace tavlio::check
