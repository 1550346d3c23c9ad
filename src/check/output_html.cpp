/*
 * Builds the HTML pages: one for each record, whose data is embedded as JSON in a script element,
 * and an index with a table row per readable record. Both fill a fixed template through `fill` and
 * hand the finished text to the atomic file writer, whose answer they return. Text is encoded for
 * the place it lands in: markup, link or script. A record page needs the report's log and
 * checkpoints still in place, so it has to be written before the caller releases them.
 */
#include <cctype>

#include <nlohmann/json.hpp>

#include "check/output.h"
#include "check/page_template.h"
#include "check/text_util.h"
#include "platform/atomic_file.h"

namespace tavlio::check {
namespace {

using ojson = nlohmann::ordered_json;

// The search resumes after the inserted value, so a value that contains the key is not replaced
// again and the loop ends. `key` must not be empty, since an empty key matches everywhere.
std::string replace_all(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

// The template with each @KEY@ replaced once, in one pass, so a value that
// happens to hold a marker is never filled in itself.
std::string fill(const std::string& page, const std::vector<std::pair<std::string, std::string>>& values) {
  // Only positions holding an '@' are tried, so every key must start with one. The first key that
  // matches wins, which makes the order matter if one key is the beginning of another.
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = page.find('@', pos);
    if (at == std::string::npos) break;
    bool replaced = false;
    for (const auto& [key, value] : values) {
      if (page.compare(at, key.size(), key) == 0) {
        out.append(page, pos, at - pos);
        out += value;
        pos = at + key.size();
        replaced = true;
        break;
      }
    }
    // An '@' that starts no key is ordinary text, such as one in a style rule. It is copied and
    // the search moves on by one character.
    if (!replaced) {
      out.append(page, pos, at + 1 - pos);
      pos = at + 1;
    }
  }
  out.append(page, pos, std::string::npos);
  return out;
}

// A file name as a relative link: every byte outside the unreserved set as %XX,
// so "#", "?", "%" and the like in a student's name cannot break it.
std::string link_to(const std::string& file_name) {
  // Takes a bare file name, since a "/" would be encoded too. The letter ø, C3 B8 in UTF-8,
  // becomes "%C3%B8".
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Must be unsigned: isalnum is undefined for negative values other than EOF, and a negative `c
  // >> 4` would index before the start of `kHex`.
  for (unsigned char c : file_name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else
      out += '%', out += kHex[c >> 4], out += kHex[c & 15];
  }
  return out;
}

// Fits element text and attributes in double quotes; a single quote passes through unchanged.
std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// JSON inside a <script> element: '<' only ever occurs inside strings, where
// \u003c means the same and "</script>" can never close the element.
std::string script_safe(const std::string& json_text) { return replace_all(json_text, "<", "\\u003c"); }

// With the replace handler, invalid UTF-8 comes out as U+FFFD instead of throwing. Pages are
// written on worker threads, where an exception that nobody catches ends the whole program.
std::string dump(const ojson& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Missing leaves the switch for the final return. Having no default lets the compiler warn when a
// new state is not handled.
const char* docx_sentence(DocxState state) {
  switch (state) {
    case DocxState::Same: return "samme tekst";
    case DocxState::Different: return "ANNEN TEKST";
    case DocxState::Unreadable: return "kan ikke leses";
    case DocxState::Missing: break;
  }
  return "ikke funnet ved siden av";
}

// Goes into the index page without escaping, so it must stay valid as HTML just as it is written
// here.
const char* kFooter =
    "Seglet viser bare at ingen uten denne Tavlio-utgavens seglkonstant har endret teksten eller loggen etter "
    "innleveringen. Det dekker ikke elevens navn og leveringstidspunktet; dem holder kontrollen opp mot filnavnet og "
    "loggens siste hendelse.";

}  // namespace

std::string write_record_page(const std::filesystem::path& file, const RecordReport& r, std::size_t large_insertion) {
  ojson data;
  data["name"] = r.name;
  data["file"] = file_name_of(r.path);
  data["time"] = delivery_time_text(r.timestamp);
  data["sealOk"] = r.seal_ok;
  data["sealText"] = seal_sentence(r);
  data["problems"] = r.problems;
  data["remarks"] = look_at_lines(r);
  ojson summary = ojson::array();
  // Each row is a label, a value and a flag for values that should stand out. The flag follows the
  // finding, so a count is flagged only when it is above 0.
  auto row = [&](const std::string& label, const std::string& value, bool bad = false) {
    summary.push_back(ojson::array({label, value, bad}));
  };
  row("Ord i levert tekst", std::to_string(r.words));
  row("Skrivetid (første til siste inndata)", duration_text(r.writing_ms));
  row("Aktiv tid (pauser over 2 min holdt utenfor)", duration_text(r.active_ms));
  row("Inndata", std::to_string(r.inputs));
  row("Gjenopprettinger", std::to_string(r.restores));
  row("Avviste gjenopprettingsfiler", std::to_string(r.tampers), r.tampers > 0);
  std::string resources;
  // Two files give "2 (a.pdf, b.pdf)" in the row below, and none gives a plain "0".
  for (const auto& name : r.resources) resources += (resources.empty() ? "" : ", ") + name;
  if (!r.exam_profile.empty()) row("Eksamensprofil", r.exam_profile);
  if (!r.end_time.empty()) row("Sluttid", "kl. " + r.end_time);
  row("Filer lagt til under økta", std::to_string(r.resources.size()) + (resources.empty() ? "" : " (" + resources + ")"));
  row("Store innsettinger (over " + std::to_string(large_insertion) + " tegn)", std::to_string(r.large_insertions),
      r.large_insertions > 0);
  row("Innliming eller slipp", std::to_string(r.paste_inputs), r.paste_inputs > 0);
  row("Unaturlig skriving (strekk)", std::to_string(r.typing_stretches), r.typing_stretches > 0);
  row("Låsen holdt ikke (ganger)", std::to_string(r.lock_incidents), r.lock_incidents > 0);
  row("Tastetrykk fra syntetisk tastatur", std::to_string(r.synthetic_keys), r.synthetic_keys > 0);
  if (r.late_delivery) row("Levert", "mer enn et døgn etter siste inndata", true);
  row("Siste tekst i loggen = levert tekst", r.last_text_matches ? "ja" : "NEI", !r.last_text_matches);
  // A missing document is not flagged; only one that differs or cannot be read is.
  row("Word-dokumentet", docx_sentence(r.docx), r.docx == DocxState::Different || r.docx == DocxState::Unreadable);
  data["summary"] = summary;
  data["text"] = r.delivered_text;
  data["footer"] = kFooter;
  // Starts as an array so that a record without moments gives `[]`, where a default value would
  // give `null`.
  ojson moments = ojson::array();
  for (const auto& m : r.moments) moments.push_back({{"entry", m.entry}, {"t", m.t}, {"kind", m.kind}, {"text", m.text}});
  data["moments"] = moments;
  // The log and the stored texts are JSON already; they go in as they are.
  std::string json = dump(data);
  // Drops the closing brace so that two more members can be added as raw text, which saves parsing
  // the log again. `data` is never empty, so the comma is valid, but both texts must be complete
  // JSON values: an empty one would break the whole object.
  json.pop_back();
  json += ",\"log\":" + r.compact_log + ",\"checkpoints\":" + r.checkpoints + "}";

  // script_safe runs after the log is joined on, so it covers the log as well. The single pass in
  // `fill` means that "@TITLE@" typed in a student's text stays as typed.
  const std::string page =
      fill(kRecordPage,
           {{"@STYLE@", kPageStyle}, {"@TITLE@", html_escape(r.name) + " – Tavlio-kontroll"}, {"@DATA@", script_safe(json)}});
  return platform::write_file_atomically(file, page);
}

// `reports` and `page_names` must have the same length and order. A report with an error gets no
// row but a line in a list below the table, so its empty page name is never used for a link.
std::string write_index_page(const std::filesystem::path& file, const std::vector<RecordReport>& reports,
                             const std::vector<std::string>& page_names) {
  std::string body =
      "<h1>Innleveringer</h1>\n<table>\n<tr><th>Navn</th><th>Levert</th><th>Segl</th><th>Ord</th>"
      "<th>Skrivetid</th><th>Aktiv tid</th><th>Inndata</th><th>Gjenoppr.</th><th>Manipul.</th>"
      "<th>Ressurser</th><th>Store innsett.</th><th>Innliming</th><th>Siste tekst</th><th>Word</th>"
      "<th>Lås</th><th>Synt. tast.</th><th>Unaturlig skriving</th><th>Avvik</th><th>Se på</th></tr>\n";
  std::string errors;
  // Does the escaping itself, so callers pass plain text. cell("3", true, true) gives `<td
  // class="num bad">3</td>`.
  auto cell = [](const std::string& text, bool bad = false, bool num = false) {
    std::string cls = bad ? (num ? " class=\"num bad\"" : " class=\"bad\"") : (num ? " class=\"num\"" : "");
    return "<td" + cls + ">" + html_escape(text) + "</td>";
  };
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const RecordReport& r = reports[i];
    if (!r.error.empty()) {
      errors += "<li>" + html_escape(file_name_of(r.path)) + ": " + html_escape(r.error) + "</li>\n";
      continue;
    }
    const std::string name = r.name.empty() ? "(uten navn)" : r.name;
    // The link needs no html_escape, because link_to leaves only letters, digits, "-", "_", ".",
    // "~" and "%".
    body += "<tr><td><a href=\"" + link_to(page_names[i]) + "\">" + html_escape(name) + "</a></td>";
    body += cell(delivery_time_text(r.timestamp)) + cell(r.seal_ok ? "OK" : "ENDRET", !r.seal_ok);
    // From the name to the last column, the cells must follow the order of the header above, 19 in
    // all; adding one means changing both places.
    body += cell(std::to_string(r.words), false, true) + cell(duration_text(r.writing_ms), false, true) +
            cell(duration_text(r.active_ms), false, true) + cell(std::to_string(r.inputs), false, true) +
            cell(std::to_string(r.restores), false, true) + cell(std::to_string(r.tampers), r.tampers > 0, true) +
            cell(std::to_string(r.resources.size()), false, true) +
            cell(std::to_string(r.large_insertions), r.large_insertions > 0, true) +
            cell(std::to_string(r.paste_inputs), r.paste_inputs > 0, true);
    body += cell(r.last_text_matches ? "lik" : "ULIK", !r.last_text_matches);
    body += cell(r.docx == DocxState::Same        ? "lik"
                 : r.docx == DocxState::Missing   ? "mangler"
                 : r.docx == DocxState::Different ? "ULIK"
                                                  : "uleselig",
                 r.docx == DocxState::Different || r.docx == DocxState::Unreadable);
    body += cell(std::to_string(r.lock_incidents), r.lock_incidents > 0, true) +
            cell(std::to_string(r.synthetic_keys), r.synthetic_keys > 0, true) +
            cell(std::to_string(r.typing_stretches), r.typing_stretches > 0, true);
    std::string problems;
    for (const auto& p : r.problems) problems += (problems.empty() ? "" : "; ") + p;
    // Problems and things to look at have separate columns, and a dash marks an empty one, so a
    // coloured cell always has text in it.
    body += cell(problems.empty() ? "–" : problems, !problems.empty());
    const std::string look = look_at_summary(r);
    body += cell(look.empty() ? "–" : look, !look.empty()) + "</tr>\n";
  }
  body += "</table>\n";
  if (!errors.empty()) body += "<h2>Filer som ikke kunne leses</h2>\n<ul class=\"problems\">\n" + errors + "</ul>\n";
  body += std::string("<footer>") + kFooter + "</footer>";

  // `body` is markup already and goes in as it is; the escaping was done piece by piece while it
  // was built.
  const std::string page =
      fill(kIndexPage, {{"@STYLE@", kPageStyle}, {"@TITLE@", "Innleveringer – Tavlio-kontroll"}, {"@BODY@", body}});
  return platform::write_file_atomically(file, page);
}

}  // namespace tavlio::check
