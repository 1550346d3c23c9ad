/*
 * Turns finished reports into the plain-text table and the JSON lines, and holds the wording that
 * the HTML pages share with the table. look_at_lines gives full sentences, while look_at_summary
 * gives the short counts for a single column. The table prints its rows first, then the reasons
 * under each file name, then the totals. Nothing here changes a report, and a report with an error
 * is set apart before its other fields are read.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "check/lock_entries.h"
#include "check/output.h"
#include "check/text_util.h"

namespace tavlio::check {
namespace {

const char* docx_text(DocxState state) {
  switch (state) {
    case DocxState::Same: return "lik";
    case DocxState::Different: return "ULIK";
    case DocxState::Unreadable: return "uleselig";
    case DocxState::Missing: break;
  }
  return "mangler";
}

// The fixed English words for the JSON output, kept apart from the Norwegian ones above so that
// the table's wording can change without breaking programs that read the JSON.
const char* docx_key(DocxState state) {
  switch (state) {
    case DocxState::Same: return "same";
    case DocxState::Different: return "different";
    case DocxState::Unreadable: return "unreadable";
    case DocxState::Missing: break;
  }
  return "missing";
}

// Two problems and three lock incidents give "2 avvik; se på: lås 3"; the incidents alone give "se
// på: lås 3". The problems are only counted here, as write_table prints their text below the
// table.
std::string remarks(const RecordReport& r) {
  std::string out;
  if (!r.problems.empty()) out = std::to_string(r.problems.size()) + " avvik";
  const std::string look = look_at_summary(r);
  if (!look.empty()) out += (out.empty() ? "se på: " : "; se på: ") + look;
  return out.empty() ? "–" : out;
}

// 1500 ms becomes "1,5 s", with the comma used in Norwegian. From 120000 ms, two minutes, tenths
// of a second no longer matter and duration_text takes over.
std::string seconds_total(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return ms >= 120000 ? duration_text(ms) : s;
}

}  // namespace

// Each finding adds at most one line, and a record with none gives an empty list. Both the table
// and the record page show these lines.
std::vector<std::string> look_at_lines(const RecordReport& r) {
  std::vector<std::string> lines;
  if (r.lock_incidents) {
    std::string line = "Låsen holdt ikke " + std::to_string(r.lock_incidents) + (r.lock_incidents == 1 ? " gang" : " ganger") +
                       " (til sammen " + seconds_total(r.lock_incident_ms) + "): ";
    // The kinds follow the total as "2 × …; 1 × …", in the order the report holds them.
    for (std::size_t i = 0; i < r.lock_kinds.size(); ++i)
      line += (i ? "; " : "") + std::to_string(r.lock_kinds[i].second) + " × " + lock_incident_text(r.lock_kinds[i].first, "");
    if (r.open_lock_incidents) line += "; fortsatt brutt ved innleveringen";
    lines.push_back(line);
  }
  if (r.synthetic_keys)
    lines.push_back(std::to_string(r.synthetic_keys) + " tastetrykk fra et syntetisk tastatur (et program eller et " +
                    "skjermtastatur), det første kl. " + clock_time(r.first_synthetic_t));
  if (r.late_delivery) lines.push_back("Levert mer enn et døgn etter siste inndata (kl. " + clock_time(r.last_input_t) + ")");
  // The environment fields are read only when the report says it has them. One monitor, "none" as
  // virtualisation and no other windows is the expected case and gives no line.
  if (r.have_environment && (r.virtualised != "none" || r.monitors > 1 || !r.other_windows.empty())) {
    std::string line = "Ved start:";
    if (r.virtualised != "none") line += " virtuell maskin (" + r.virtualised + ");";
    if (r.monitors > 1) line += " " + std::to_string(r.monitors) + " skjermer;";
    if (!r.other_windows.empty()) {
      line += " andre programvinduer:";
      for (std::size_t i = 0; i < r.other_windows.size(); ++i) line += (i ? ", " : " ") + r.other_windows[i];
    }
    // The first two parts end in ";" in case another follows. With a virtual machine and two
    // monitors but no windows, the last one is left hanging and is cut here.
    if (line.back() == ';') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Counts of zero are left out, and a late delivery is named without a number. The environment is
// not included, so the remarks column can show a dash for a record that still has a line about it
// below the table.
std::string look_at_summary(const RecordReport& r) {
  std::string out;
  auto add = [&](const char* what, std::size_t n) {
    if (n) out += (out.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(n);
  };
  add("lås", r.lock_incidents);
  add("syntetisk", r.synthetic_keys);
  add("innliming", r.paste_inputs);
  add("unaturlig skriving", r.typing_stretches);
  add("avvist gjenoppr.fil", r.tampers);
  if (r.late_delivery) out += (out.empty() ? "" : ", ") + std::string("sen levering");
  return out;
}

std::string delivery_time_text(const std::string& timestamp) {
  int y, mo, d, h, mi;
  // All five numbers must be read, or the text is returned untouched. What follows the minutes is
  // ignored: "2026-03-05T09:05:30+01:00" gives "05.03.2026 09:05", with no conversion between time
  // zones.
  if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2dT%2d:%2d", &y, &mo, &d, &h, &mi) != 5) return timestamp;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", d, mo, y, h, mi);
  return buf;
}

std::string seal_sentence(const RecordReport& r) {
  if (r.seal_ok)
    return "Seglet stemmer: verken teksten eller loggen er endret etter innleveringen av noen uten denne "
           "Tavlio-utgavens seglkonstant. Seglet dekker ikke navn og leveringstidspunkt.";
  return "Seglet stemmer ikke: teksten eller loggen er endret etter innleveringen, eller innleveringen er laget av en "
         "Tavlio-utgave med en annen seglkonstant.";
}

// Collects all the rows before printing, because a column's width depends on its longest cell.
// Reports with errors get no row, only a place in the totals.
void write_table(std::ostream& out, const std::vector<RecordReport>& reports) {
  std::vector<std::string> header = {"Navn",        "Levert",    "Segl",     "Ord",         "Skrivetid",      "Aktiv tid",
                                     "Inndata",     "Gjenoppr.", "Manipul.", "Ressurser",   "Store innsett.", "Innliming",
                                     "Siste tekst", "Word",      "Lås",      "Synt. tast.", "Unat. skriv.",   "Merknader"};
  std::vector<std::vector<std::string>> rows;
  for (const RecordReport& r : reports) {
    if (!r.error.empty()) continue;
    // The cells must follow the order of `header`, since widths and printing pair them by position
    // alone.
    rows.push_back({r.name.empty() ? "(uten navn)" : printable(r.name), printable(delivery_time_text(r.timestamp)),
                    r.seal_ok ? "OK" : "ENDRET", std::to_string(r.words), duration_text(r.writing_ms), duration_text(r.active_ms),
                    std::to_string(r.inputs), std::to_string(r.restores), std::to_string(r.tampers),
                    std::to_string(r.resources.size()), std::to_string(r.large_insertions), std::to_string(r.paste_inputs),
                    r.last_text_matches ? "lik" : "ULIK", docx_text(r.docx), std::to_string(r.lock_incidents),
                    std::to_string(r.synthetic_keys), std::to_string(r.typing_stretches), remarks(r)});
  }
  // "Skolen": only where deliveries were sent on to the school's folder.
  if (std::any_of(reports.begin(), reports.end(), [](const RecordReport& r) { return r.error.empty() && r.upload.found; })) {
    header.push_back("Skolen");
    // Counts rows, not reports: a report with an error has no row, so the two positions drift
    // apart after the first one. Every row gets a cell once the column exists, which keeps the
    // rows as long as the header.
    std::size_t i = 0;
    for (const RecordReport& r : reports)
      if (r.error.empty()) rows[i++].push_back(upload_receipt_text(r.upload));
  }
  // Measured after the optional column is added. Widths come from display_width and not from the
  // byte length, because a letter such as "å" takes two bytes in UTF-8.
  std::vector<std::size_t> width(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    width[c] = display_width(header[c]);
    for (const auto& row : rows) width[c] = std::max(width[c], display_width(row[c]));
  }
  auto print = [&](const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Two spaces separate the columns: a cell 2 wide in a column 6 wide is followed by 6 spaces.
      // The last column is not padded, so lines do not end in blanks.
      if (c + 1 < row.size()) line.append(width[c] - display_width(row[c]) + 2, ' ');
    }
    out << line << '\n';
  };
  if (!rows.empty()) {
    print(header);
    std::size_t total = 0;
    for (std::size_t w : width) total += w + 2;
    // The last column has no gap after it, hence the 2 taken off: widths 4 and 6 give 6 + 8 - 2 =
    // 12 dashes.
    out << std::string(total - 2, '-') << '\n';
    for (const auto& row : rows) print(row);
  }

  // The reasons behind each row that needs a look.
  std::size_t ok = 0, look = 0, flagged = 0, bad = 0;
  for (const RecordReport& r : reports) {
    if (!r.error.empty()) {
      ++bad;
      continue;
    }
    // Each readable report falls in one group only, and being inconsistent outranks having
    // something to look at. Together with `bad` the four counts add up to the number of reports.
    !r.consistent() ? ++flagged : r.look_at().empty() ? ++ok : ++look;
    std::vector<std::string> lines;
    if (!r.seal_ok) lines.push_back(seal_sentence(r));
    for (const auto& p : r.problems) lines.push_back(p);
    for (const auto& m : r.moments)
      if (m.kind == "typing" || m.kind == "paste" || m.kind == "tamper")
        lines.push_back("kl. " + clock_time(m.t) + ": " + m.text);
    for (auto& line : look_at_lines(r)) lines.push_back(std::move(line));
    if (lines.empty()) continue;
    out << '\n' << printable(file_name_of(r.path)) << ":\n";
    // Every line passes through `printable` here, in one place, since problems and moments may
    // quote text from the record.
    for (const auto& line : lines) out << "  - " << printable(line) << '\n';
  }
  out << '\n'
      << reports.size() << (reports.size() == 1 ? " innlevering" : " innleveringer") << " kontrollert: " << ok << " i orden, "
      << look << " å se nærmere på, " << flagged << " med avvik, " << bad << " kunne ikke leses.\n";
}

// ordered_json keeps the keys in the order they are set below. Line breaks inside strings are
// escaped by the dump, so a record always stays on one line.
void write_json_lines(std::ostream& out, const std::vector<RecordReport>& reports) {
  for (const RecordReport& r : reports) {
    nlohmann::ordered_json j;
    j["file"] = r.path;
    // A bad file gives an object with only "file" and "error", so a reader should look for "error"
    // before using other keys.
    if (!r.error.empty()) {
      j["error"] = r.error;
      out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
      continue;
    }
    j["name"] = r.name;
    j["timestamp"] = r.timestamp;
    j["seal_ok"] = r.seal_ok;
    j["hash"] = r.hash;
    j["recomputed_hash"] = r.recomputed_hash;
    j["consistent"] = r.consistent();
    j["words"] = r.words;
    // Rounds to whole milliseconds before dividing, so 12345.6 ms is written as 12.346.
    j["writing_time_s"] = std::round(r.writing_ms) / 1000;
    j["active_time_s"] = std::round(r.active_ms) / 1000;
    j["entries"] = r.entries;
    j["inputs"] = r.inputs;
    j["restores"] = r.restores;
    j["tamper_entries"] = r.tampers;
    j["resources_added"] = r.resources;
    // A missing value is written as null and the key stays, so readers can tell "none" from text
    // without testing for the key.
    j["exam_profile"] = r.exam_profile.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.exam_profile);
    j["end_time"] = r.end_time.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.end_time);
    j["large_insertions"] = r.large_insertions;
    j["paste_inputs"] = r.paste_inputs;
    j["refused_pastes"] = r.refused_pastes;
    j["typing_flags"] = r.typing_stretches;
    j["last_text_matches"] = r.last_text_matches;
    j["docx"] = docx_key(r.docx);
    j["upload"] = upload_receipt_json(r.upload);
    j["problems"] = r.problems;
    nlohmann::ordered_json moments = nlohmann::ordered_json::array();
    for (const auto& m : r.moments) moments.push_back({{"entry", m.entry}, {"t", m.t}, {"kind", m.kind}, {"text", m.text}});
    j["moments"] = moments;
    j["look_at"] = r.look_at();
    j["lock_incidents"] = r.lock_incidents;
    j["lock_incident_s"] = std::round(r.lock_incident_ms) / 1000;
    j["open_lock_incidents"] = r.open_lock_incidents;
    // Starts as an object so that no incidents gives `{}` and not `null`.
    nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
    for (const auto& [kind, count] : r.lock_kinds) kinds[kind] = count;
    j["lock_incident_kinds"] = kinds;
    j["synthetic_keys"] = r.synthetic_keys;
    j["environment"] =
        r.have_environment
            ? nlohmann::ordered_json{{"monitors", r.monitors}, {"virtualised", r.virtualised}, {"other_windows", r.other_windows}}
            : nlohmann::ordered_json(nullptr);
    // When the record holds several digests, the last one is reported.
    j["exam_profile_digest"] =
        r.exam_profile_digests.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.exam_profile_digests.back());
    j["late_delivery"] = r.late_delivery;
    out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
}

}  // namespace tavlio::check
