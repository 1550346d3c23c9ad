/*
 * Replays the edit log one element at a time, keeping the text and markup after the latest input,
 * and writes figures, problems and flagged moments into the report. `add` parses an element and
 * sends inputs to add_input and events to read_lock_entry or its own chain. Each compact input
 * builds on the one before, so elements must come in log order, with `finish` after the last.
 * Malformed entries are counted and reading goes on; a non-empty answer from `add` means it
 * cannot.
 */
#include "check/log_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

#include "check/lock_entries.h"
#include "check/text_util.h"
#include "storage/edit_log.h"
#include "storage/js_json.h"

namespace tavlio::check {
namespace {

using storage::js::Value;

constexpr double kPauseMs = 2 * 60 * 1000;  // gaps longer than this are not active time
constexpr std::size_t kCheckpointEvery = 200;
constexpr std::size_t kKeyAdds = 3;  // one key press adds at most this (a dead-key pair, a surrogate pair)

bool is_paste_kind(const std::u16string& type) {
  return type == u"insertFromPaste" || type == u"insertFromPasteAsQuotation" || type == u"insertFromDrop" ||
         type == u"insertFromYank";
}

// A string shorter than the prefix compares as unequal, so no length check is needed.
bool starts_with(const std::u16string& s, std::u16string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The most characters one input of this type can add. A word from the language
// tools comes as a replacement; formatting, undo right after a restore (the
// editor's undo history starts empty then) and deletions add none.
std::size_t most_one_input_adds(const std::u16string& type, std::size_t large_insertion) {
  // No limit, so check_continuity passes over pastes; add_input has already flagged them by then.
  // This must precede the other tests, or a paste would get the limit for replacements.
  if (is_paste_kind(type)) return SIZE_MAX;
  if (starts_with(type, u"delete") || starts_with(type, u"format") || starts_with(type, u"history")) return 0;
  if (type == u"insertText" || type == u"insertCompositionText" || type == u"insertParagraph" || type == u"insertLineBreak")
    return kKeyAdds;
  return large_insertion;
}

// "tegn 120 av 430, avsnitt 3"
std::string place_text(std::u16string_view text, std::size_t start) {
  // `start` counts UTF-16 units, but the place is told in characters, so low surrogates are
  // skipped. For "ab\ncd" and start 4, four characters and one line break lie before it: "ved tegn
  // 5 av 5, avsnitt 2".
  std::size_t paragraph = 1, chars = 0;
  for (std::size_t i = 0; i < start && i < text.size(); ++i) {
    if (text[i] == u'\n') ++paragraph;
    if (text[i] < 0xdc00 || text[i] > 0xdfff) ++chars;
  }
  std::size_t total = chars;
  for (std::size_t i = start; i < text.size(); ++i) total += text[i] < 0xdc00 || text[i] > 0xdfff;
  return "ved tegn " + std::to_string(chars + 1) + " av " + std::to_string(total) + ", avsnitt " + std::to_string(paragraph);
}

std::size_t code_points(std::u16string_view s) {
  std::size_t n = 0;
  for (char16_t c : s)
    if (c < 0xdc00 || c > 0xdfff) ++n;
  return n;
}

}  // namespace

// `inserted` is a view into `next`, which must outlive the result. "abc" to "abXc" has a common
// prefix of 2 and a common suffix of 1, giving start 2, removed 0 and inserted "X".
TextChange diff_text(std::u16string_view prev, std::u16string_view next) {
  TextChange change;
  if (prev == next) {
    change.start = prev.size();
    return change;
  }
  const std::size_t max = std::min(prev.size(), next.size());
  std::size_t start = static_cast<std::size_t>(
      std::mismatch(prev.begin(), prev.begin() + static_cast<std::ptrdiff_t>(max), next.begin()).first - prev.begin());
  // Two emoji can share their high surrogate and differ in the low one. The prefix then ends
  // inside the pair, so it steps back to take the whole pair into the change.
  if (start > 0 && prev[start - 1] >= 0xd800 && prev[start - 1] <= 0xdbff) --start;
  std::size_t end = 0;
  // The suffix may not reach into the prefix. For "aa" to "aaa" the prefix is 2 and leaves no room
  // for a suffix; without the limit the suffix would also be 2 and `removed` would wrap below
  // zero.
  const std::size_t max_end = max - start;
  while (end < max_end && prev[prev.size() - 1 - end] == next[next.size() - 1 - end]) ++end;
  // The same care at the other end: a suffix that begins with a low surrogate gives that half back
  // to the change.
  if (end > 0 && prev[prev.size() - end] >= 0xdc00 && prev[prev.size() - end] <= 0xdfff) --end;
  change.start = start;
  change.removed = prev.size() - start - end;
  change.inserted = next.substr(start, next.size() - end - start);
  return change;
}

bool parse_rfc3339(std::string_view s, double& ms) {
  int y, mo, d, h, mi, sec, n = 0;
  // Twenty characters guarantee that s[19] exists, and `n` at 19 shows that the whole date and
  // time was consumed. `ms` is written only on success.
  if (s.size() < 20 ||
      std::sscanf(std::string(s.substr(0, 19)).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &n) != 6 ||
      n != 19)
    return false;
  std::size_t i = 19;
  double fraction = 0;
  if (s[i] == '.') {
    double scale = 0.1;
    std::size_t digits = 0;
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) fraction += (s[i] - '0') * scale, scale /= 10;
    if (digits == 0) return false;
  }
  int offset_minutes = 0;
  if (i < s.size() && s[i] == 'Z' && i + 1 == s.size()) {
    // The offset must be the last six characters, such as "+01:00"; testing the length first keeps
    // s[i + 3] within the string.
    offset_minutes = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh, om;
    if (std::sscanf(std::string(s.substr(i + 1)).c_str(), "%2d:%2d", &oh, &om) != 2) return false;
    offset_minutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return false;
  }
  // Second 60 is let through because RFC 3339 allows leap seconds; timegm carries it into the next
  // minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return false;
  struct tm tm {};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = sec;
  // timegm reads the fields as UTC whatever the machine's time zone. Subtracting the offset then
  // turns 09:05:03+01:00 into 08:05:03 UTC.
  const double seconds = static_cast<double>(timegm(&tm)) - offset_minutes * 60.0;
  ms = (seconds + fraction) * 1000.0;
  return true;
}

// Keeps references to `options` and `report`, which must outlive it, and the callback holds
// `this`, so the object must stay where it was built. A stretch is filed under its first entry,
// which may lie before moments already added; `finish` sorts them.
LogAnalysis::LogAnalysis(const CheckOptions& options, RecordReport& report)
    : options_(options), report_(report), typing_([this](const TypingStretch& s) {
        ++report_.typing_stretches;
        moment(s.first_entry, s.first_t, "typing",
               "Unaturlig skriving til kl. " + clock_time(s.last_t) + ": " + std::to_string(s.chars) + " tegn i " +
                   std::to_string(s.inputs) + " inndata, " + s.why);
      }) {
  if (options_.for_page) {
    // Both are built as JSON text piece by piece; `finish` adds the closing bracket and brace.
    report_.compact_log = "[";
    report_.checkpoints = "{";
  }
}

void LogAnalysis::moment(std::size_t index, double t, const char* kind, std::string text) {
  report_.moments.push_back({index, t, kind, std::move(text)});
}

void LogAnalysis::malformed(std::size_t index, const std::string& why) {
  // Only the first fault keeps its text, the rest are just counted, so a log full of faults yields
  // one problem line.
  if (malformed_++ == 0) first_malformed_ = "oppføring " + std::to_string(index + 1) + " " + why;
}

void LogAnalysis::page_entry_full(std::string_view element) {
  if (!options_.for_page) return;
  // `add` has already raised index_, so above 1 means an element stands before this one. Unusable
  // entries are written as null, which keeps array positions equal to the entry indexes used by
  // moments and checkpoints.
  if (index_ > 1) report_.compact_log += ',';
  report_.compact_log.append(element);
}

std::string LogAnalysis::add(std::string_view element) {
  const std::size_t index = index_++;
  report_.entries = index_;
  storage::js::Reader reader(element);
  Value entry;
  if (!reader.parse(entry) || !reader.at_end())
    return "diff_log er ikke gyldig JSON (oppføring " + std::to_string(index + 1) + ")";

  if (entry.kind != Value::Kind::Object) {
    malformed(index, "er ikke et objekt");
    page_entry_full("null");
    return {};
  }
  const Value* t_value = entry.find(u"t");
  // An infinite time would become last_t_ and make each later finite time count as a step back.
  if (!t_value || t_value->kind != Value::Kind::Number || !std::isfinite(t_value->number)) {
    malformed(index, "mangler tidspunkt (t)");
    page_entry_full("null");
    return {};
  }
  const double t = t_value->number;
  // Compared with the highest time so far, not the previous one: 10, 50, 20, 30 gives two breaks,
  // the first at 20. Equal times are in order.
  if (t < last_t_ && order_breaks_++ == 0) first_order_break_ = index;
  last_t_ = std::max(last_t_, t);
  report_.last_entry_t = t;

  const std::u16string* type = entry.find_string(u"type");
  const std::u16string* event = entry.find_string(u"event");
  if (type && event) {
    malformed(index, "har både type og event");
    page_entry_full(element);
    return {};
  }

  // A compact input entry: its text follows from the previous input's.
  if (entry.find(u"dv") || entry.find(u"dh")) {
    if (!type) {
      malformed(index, "mangler type");
      page_entry_full("null");
      return {};
    }
    // Works on copies, since add_input still needs the old text_ to find the change.
    std::u16string v = text_, h = markup_;
    std::string e = storage::apply_log_change(entry.find(u"dv"), "dv", v);
    if (e.empty()) e = storage::apply_log_change(entry.find(u"dh"), "dh", h);
    // Ends the reading, unlike a malformed entry: later compact changes count their positions from
    // the text this one should have produced.
    if (!e.empty())
      return "diff_log har en endring som ikke passer til teksten (oppføring " + std::to_string(index + 1) + ": " + e + ")";
    add_input(index, t, *type, std::move(v), std::move(h));
    return {};
  }

  if (type) {
    const std::u16string* v = entry.find_string(u"v");
    const std::u16string* h = entry.find_string(u"h");
    // Not counted as an input and not taken over as the current text, even when it wrongly holds
    // some.
    if (*type == u"init") {
      if (!v || !v->empty()) malformed(index, "(start) har ikke tom tekst");
      page_entry_full(element);
      return {};
    }
    if (!v || !h) {
      malformed(index, "(inndata) mangler tekst (v) eller markering (h)");
      page_entry_full("null");
      return {};
    }
    std::u16string type_text = *type;  // the texts are moved out of the entry, not copied
    // Casting away const is allowed because `entry` itself is not const. `v` and `h` must not be
    // read after this.
    add_input(index, t, type_text, std::move(const_cast<std::u16string&>(*v)), std::move(const_cast<std::u16string&>(*h)));
    return {};
  }

  // Copied before the event is examined, so unknown and faulty events reach the page too.
  page_entry_full(element);
  if (!event) {
    malformed(index, "har verken type eller event");
    return {};
  }
  std::string fault;
  if (read_lock_entry(entry, *event, t, report_, fault,
                      [&](const char* kind, std::string text) { moment(index, t, kind, std::move(text)); })) {
    if (!fault.empty()) malformed(index, fault);
    return {};
  }
  // Lock entries have already returned, so they do not interrupt typing; every other event does,
  // including unknown ones.
  typing_.interrupt();
  if (*event == u"EXTRA_RESOURCE_ADDED") {
    const std::u16string* name = entry.find_string(u"name");
    // The empty string means that reading goes on; the fault is only noted.
    if (!name) return malformed(index, "(ressurs) mangler navn"), std::string();
    report_.resources.push_back(utf8(*name));
    moment(index, t, "resource", "Fil lagt til under økta: " + report_.resources.back());
  } else if (*event == u"SESSION_RESTORED") {
    const std::u16string* from = entry.find_string(u"restoredFrom");
    if (!from) return malformed(index, "(gjenoppretting) mangler restoredFrom"), std::string();
    ++report_.restores;
    double saved_ms = 0;
    const std::string from_text = utf8(*from);
    if (!parse_rfc3339(from_text, saved_ms)) {
      malformed(index, "(gjenoppretting) har et ugyldig lagringstidspunkt");
    } else if (index > 0 && (saved_ms < report_.last_input_t || saved_ms > t)) {
      report_.problems.push_back("Gjenoppretting kl. " + clock_time(t) + " viser til en lagring (" + clock_time(saved_ms) +
                                 ") som ikke passer med loggen før avbruddet");
    }
    moment(index, t, "restore", "Økta ble gjenopprettet (lagret kl. " + clock_time(saved_ms) + ")");
    // Makes add_input check the next input, once, against the text before the restore.
    after_restore_ = true;
  } else if (*event == u"EXAM_PROFILE") {
    const std::u16string* name = entry.find_string(u"name");
    const std::u16string* digest = entry.find_string(u"digest");
    if (!name || !digest) return malformed(index, "(eksamensprofil) mangler navn eller digest"), std::string();
    // The latest profile name replaces the earlier one, while the digests are all kept.
    report_.exam_profile = utf8(*name);
    report_.exam_profile_digests.push_back(utf8(*digest));
    moment(index, t, "profile", "Eksamensprofil: " + report_.exam_profile);
  } else if (*event == u"END_TIME_SET") {
    const std::u16string* end = entry.find_string(u"endTime");
    if (!end) return malformed(index, "(sluttid) mangler endTime"), std::string();
    report_.end_time = utf8(*end);
    moment(index, t, "end-time", "Læreren satte sluttid kl. " + report_.end_time);
  } else if (*event == u"RECOVERY_TAMPER_DETECTED") {
    ++report_.tampers;
    moment(index, t, "tamper", "Gjenopprettingsfilen var endret utenfor programmet og ble avvist");
  } else if (*event == u"PASTE_REFUSED") {
    const std::u16string* via = entry.find_string(u"via");
    if (!via) return malformed(index, "(stoppet innliming) mangler via"), std::string();
    ++report_.refused_pastes;
    moment(index, t, "paste",
           std::string(*via == u"drop" ? "Et forsøk på å slippe inn tekst" : "Et forsøk på innliming") +
               " ble stoppet av programmet; ingenting kom inn");
  } else if (*event == u"RECOVERY_SET_ASIDE") {
    const std::u16string* reason = entry.find_string(u"reason");
    if (!reason) return malformed(index, "(lagt til side) mangler reason"), std::string();
    moment(index, t, "set-aside", "Tidligere arbeid kunne ikke gjenopprettes og ligger til side på maskinen: " + utf8(*reason));
  } else if (*event == u"TEACHER_ACTION") {
    const std::u16string* action = entry.find_string(u"action");
    if (!action) return malformed(index, "(lærerhandling) mangler action"), std::string();
    const std::u16string* end = entry.find_string(u"endTime");
    // Must come before the sentence is built, which reads the end time from the report. An action
    // without endTime shows the one set earlier.
    if (end) report_.end_time = utf8(*end);
    const std::string what = *action == u"end_time"               ? "satte sluttid kl. " + report_.end_time
                             : *action == u"extra_time"           ? "ga ekstra tid, ny sluttid kl. " + report_.end_time
                             : *action == u"end_without_delivery" ? "avsluttet økta uten levering"
                                                                  : utf8(*action);
    moment(index, t, "teacher", "Læreren (med lærerkode) " + what);
  } else if (*event == u"END_TIME_FILE_IGNORED") {
    moment(index, t, "end-time", "En løs sluttidsfil ved gjenopprettingen ble ikke brukt");
  } else if (*event == u"DISPLAY_SETTINGS") {
    // The student's text size, contrast and font: how the page looked, not the text.
  } else {
    malformed(index, "har ukjent hendelse «" + utf8(*event) + "»");
  }
  return {};
}

void LogAnalysis::add_input(std::size_t index, double t, const std::u16string& type, std::u16string&& v, std::u16string&& h) {
  // `change` points into `v`, so everything that uses it must run before `v` is moved into text_
  // at the end.
  const TextChange change = diff_text(text_, v);
  const std::size_t inserted_chars = code_points(change.inserted);

  if (report_.inputs == 0) {
    report_.first_input_t = t;
  } else {
    const double gap = t - report_.last_input_t;
    // Inputs at 0, 60 000 and 240 000 ms give 60 000 active, as the gap of 180 000 is too long,
    // but 240 000 of writing time. A step back in time adds nothing.
    if (gap > 0 && gap <= kPauseMs) report_.active_ms += gap;
  }
  ++report_.inputs;
  report_.last_input_t = t;
  report_.writing_ms = t - report_.first_input_t;

  const std::string type_text = utf8(type);
  // Exactly the limit is not flagged. A paste above it gets two moments, this one and the one
  // below.
  if (inserted_chars > options_.large_insertion) {
    ++report_.large_insertions;
    moment(index, t, "large", "Stor innsetting: " + std::to_string(inserted_chars) + " tegn på én gang (" + type_text + ")");
  }
  if (is_paste_kind(type)) {
    ++report_.paste_inputs;
    moment(index, t, "paste", "Innliming eller slipp (" + type_text + "), som programmet skal stoppe");
  }
  if (after_restore_) {
    after_restore_ = false;
    // Must run while text_ is still the text from before this input.
    check_continuity(index, t, type, change, inserted_chars);
  }
  if (is_paste_kind(type)) typing_.interrupt();
  else if (starts_with(type, u"insert") || starts_with(type, u"delete"))
    typing_.add(index, t, type, change.inserted, inserted_chars);

  if (options_.for_page) {
    // Inputs logged with full texts are also written as changes, so the page meets one form for
    // all inputs.
    const TextChange markup_change = diff_text(markup_, h);
    std::string& out = report_.compact_log;
    if (index > 0) out += ',';
    out += "{\"t\":";
    storage::js::append_number(out, t);
    out += ",\"type\":";
    storage::js::append_quoted(out, type);
    auto append_change = [&](const char* key, const TextChange& c) {
      out += key;
      // Positions are in UTF-16 units, as in JavaScript strings: "abc" to "abXc" becomes
      // [2,0,"X"].
      out += "[" + std::to_string(c.start) + "," + std::to_string(c.removed) + ",";
      storage::js::append_quoted(out, c.inserted);
      out += "]";
    };
    append_change(",\"dv\":", change);
    append_change(",\"dh\":", markup_change);
    out += "}";
    // Counts inputs, not entries. After an init entry at index 0 and 200 inputs in a row, the
    // first checkpoint has the key "200" and holds the full text after that entry, without markup.
    if (++inputs_since_checkpoint_ >= kCheckpointEvery) {
      inputs_since_checkpoint_ = 0;
      if (report_.checkpoints.size() > 1) report_.checkpoints += ',';
      report_.checkpoints += "\"" + std::to_string(index) + "\":";
      storage::js::append_quoted(report_.checkpoints, v);
    }
  }
  text_ = std::move(v);
  markup_ = std::move(h);
}

// The text right after a restore is the text of the save it names: the log up
// to the restore entry is that save's log, so the first input after it may
// change that text only as one input of its type can. Anything more changed
// while the program was not running.
void LogAnalysis::check_continuity(std::size_t index, double t, const std::u16string& type, const TextChange& change,
                                   std::size_t inserted_chars) {
  // Judged by the characters added: after a restore, an insertText may add 3, and 4 is reported.
  if (inserted_chars <= most_one_input_adds(type, options_.large_insertion)) return;
  const std::size_t removed_chars = code_points(std::u16string_view(text_).substr(change.start, change.removed));
  report_.problems.push_back("Teksten etter gjenopprettingen kl. " + clock_time(t) +
                             " er ikke teksten i lagringen den viser til: endret mens programmet ikke kjørte, " +
                             std::to_string(removed_chars) + " tegn fjernet og " + std::to_string(inserted_chars) +
                             " tegn satt inn " + place_text(text_, change.start));
  moment(index, t, "continuity",
         "Brudd ved gjenoppretting: " + std::to_string(removed_chars) + " tegn fjernet og " + std::to_string(inserted_chars) +
             " tegn satt inn som ikke var i loggen, " + place_text(text_, change.start));
}

void LogAnalysis::finish() {
  // Comes first, so that a stretch still running at the end of the log can add its moment before
  // the sorting below.
  typing_.finish();
  if (malformed_)
    report_.problems.push_back("Loggen er ikke velformet: " + first_malformed_ +
                               (malformed_ > 1 ? " (og " + std::to_string(malformed_ - 1) + " til)" : ""));
  if (order_breaks_)
    report_.problems.push_back("Tidspunktene i loggen går baklengs ved oppføring " + std::to_string(first_order_break_ + 1) +
                               (order_breaks_ > 1 ? " (og " + std::to_string(order_breaks_ - 1) + " steder til)" : ""));
  if (options_.for_page) {
    report_.compact_log += "]";
    report_.checkpoints += "}";
  }
  // Stable, so moments of the same entry keep the order they were added in, such as "large" before
  // "paste".
  std::stable_sort(report_.moments.begin(), report_.moments.end(),
                   [](const FlaggedMoment& a, const FlaggedMoment& b) { return a.entry < b.entry; });
}

}  // namespace tavlio::check
