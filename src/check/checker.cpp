/*
 * Checks one delivered record and gathers the findings in a RecordReport. The record is read as a
 * stream: the handlers in check_record keep the text fields, while each piece of the log goes to
 * the seal and to a splitter that passes whole elements on to the log analysis. A record that
 * cannot be read or lacks a field sets report.error and ends the check early; later findings are
 * added to report.problems, and the check goes on. Once the log is analysed, the seal, file name,
 * delivery time, exam profile, last text, Word document and upload receipt are compared with it or
 * with each other.
 */
#include "check/checker.h"

#include <zip.h>

#include <cmath>
#include <set>

#include "check/log_analysis.h"
#include "check/log_splitter.h"
#include "check/record_reader.h"
#include "check/text_util.h"
#include "storage/docx_writer.h"
#include "storage/json_text.h"
#include "storage/seal.h"

namespace tavlio::check {
namespace fs = std::filesystem;
namespace {

// Decodes the five named XML entities in one pass without rescanning the output, so "&amp;lt;"
// becomes "&lt;" and not "<". Other references, numeric ones included, stay as written, as does an
// '&' with no ';' after it.
std::string xml_unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    std::size_t end = s.find(';', i);
    if (end == std::string_view::npos) {
      out += s[i];
      continue;
    }
    std::string_view ref = s.substr(i + 1, end - i - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else
      out.append(s.substr(i, end - i + 1));
    i = end;
  }
  return out;
}

// What the writer keeps of a line: XML cannot carry most control characters.
std::string without_xml_forbidden(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF in UTF-8, which XML 1.0 forbids. All three bytes
    // are dropped together.
    if (c == 0xef && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xbf &&
        (static_cast<unsigned char>(s[i + 2]) == 0xbe || static_cast<unsigned char>(s[i + 2]) == 0xbf)) {
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Expects three leading paragraphs, the "Elev: " line, one that is not compared and an empty one,
// followed by the text. A text of two paragraphs thus needs exactly five. The size is tested
// first, which keeps the indexing in range.
DocxState compare_docx(const fs::path& docx, const std::string& name, const std::string& text) {
  std::error_code ec;
  const fs::file_status status = fs::status(docx, ec);
  if (!fs::exists(status)) return DocxState::Missing;
  if (!fs::is_regular_file(status)) return DocxState::Unreadable;  // a pipe or device is never opened
  std::vector<std::string> actual;
  if (!docx_paragraphs(docx, actual)) return DocxState::Unreadable;
  std::vector<std::string> expected = storage::text_paragraphs(text);
  if (actual.size() != expected.size() + 3 || actual[0] != without_xml_forbidden("Elev: " + name) || !actual[2].empty())
    return DocxState::Different;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (actual[i + 3] != without_xml_forbidden(expected[i])) return DocxState::Different;
  return DocxState::Same;
}

// "05.03.2026 09:05" from the record's own local time.
bool well_formed_hash(const std::string& hash) {
  // Uppercase digits are refused too, since the stored hash is later compared as a string.
  if (hash.size() != 64) return false;
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// 86,400,000 ms, measured from the last input. Exceeding it sets a flag in the report and adds no
// problem.
constexpr double kLateDeliveryMs = 24 * 60 * 60 * 1000.0;

// With the school's profiles given: the record must name one of them, by digest.
void check_profile(RecordReport& report, const CheckOptions& options) {
  if (options.school_profiles.empty()) return;
  if (report.exam_profile_digests.empty()) {
    report.problems.push_back("Innleveringen er ikke skrevet under noen eksamensprofil (skolens profil var ventet)");
    return;
  }
  // Every digest in the record must be known: with A and B in the record and only A from the
  // school, B is reported. The first unknown one ends the check, so at most one problem is added.
  for (const std::string& digest : report.exam_profile_digests) {
    bool known = false;
    for (const auto& profile : options.school_profiles) known = known || profile.first == digest;
    if (!known) {
      report.problems.push_back("Innleveringen er skrevet under eksamensprofilen «" + report.exam_profile + "» (sjekksum " +
                                digest.substr(0, 12) + "), ikke under skolens profil");
      return;
    }
  }
}

}  // namespace

// Finds paragraphs by searching for tags in word/document.xml rather than parsing the XML. On
// false the list may be untouched or partly filled, so callers must not use it.
bool docx_paragraphs(const fs::path& docx, std::vector<std::string>& paragraphs) {
  int error = 0;
  zip_t* archive = zip_open(docx.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  std::string xml;
  zip_stat_t stat;
  bool ok = false;
  // The size is tested before the buffer is allocated, so an entry that states 64 MiB or more is
  // refused without reserving memory for it.
  if (zip_stat(archive, "word/document.xml", 0, &stat) == 0 && stat.size < (64u << 20)) {
    if (zip_file_t* file = zip_fopen(archive, "word/document.xml", 0)) {
      xml.resize(stat.size);
      ok = zip_fread(file, xml.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
      zip_fclose(file);
    }
  }
  zip_close(archive);
  if (!ok) return false;

  paragraphs.clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t p = xml.find("<w:p", pos);
    if (p == std::string::npos) break;
    const char after = p + 4 < xml.size() ? xml[p + 4] : '\0';
    if (after != '>' && after != ' ' && after != '/') {  // <w:pPr> and the like
      pos = p + 4;
      continue;
    }
    std::size_t open_end = xml.find('>', p);
    if (open_end == std::string::npos) return false;
    // A self-closing <w:p/> is an empty paragraph and must be kept, because compare_docx goes by
    // position and count.
    if (xml[open_end - 1] == '/') {
      paragraphs.emplace_back();
      pos = open_end + 1;
      continue;
    }
    std::size_t close = xml.find("</w:p>", open_end);
    if (close == std::string::npos) return false;
    std::string text;
    std::size_t t = open_end;
    while ((t = xml.find("<w:t", t)) != std::string::npos && t < close) {
      const char c = xml[t + 4];
      std::size_t tag_end = xml.find('>', t);
      // The search for "<w:t" also hits tags such as <w:tab/>; only '>' or a space after the name
      // means a text element. Empty self-closing ones are skipped as well.
      if ((c != '>' && c != ' ') || xml[tag_end - 1] == '/') {
        t = tag_end;
        continue;
      }
      std::size_t text_end = xml.find("</w:t>", tag_end);
      if (text_end == std::string::npos || text_end > close) return false;
      // Runs are joined without a separator: "Opp" and "gave" in two runs give "Oppgave".
      text += xml_unescape(std::string_view(xml).substr(tag_end + 1, text_end - tag_end - 1));
      t = text_end;
    }
    paragraphs.push_back(std::move(text));
    pos = close + 6;
  }
  return true;
}

RecordReport check_record(const fs::path& path, const CheckOptions& options) {
  RecordReport report;
  report.path = path.string();

  bool have_content = false, have_log = false, content_before_log = false;
  std::vector<std::string> unknown;
  std::set<std::string> present;
  storage::DeliverySeal seal;
  LogAnalysis analysis(options, report);
  std::string entry_error;
  LogSplitter splitter([&](std::string_view element) { return analysis.add(element); });

  RecordReadHandlers handlers;
  handlers.on_text = [&](const std::string& key, std::string&& value) {
    present.insert(key);
    if (key == "content") {
      have_content = true;
      // Must come before the move below, which gives the value away.
      seal.add(value);
      report.content = std::move(value);
    } else if (key == "name") {
      report.name = std::move(value);
    } else if (key == "hash") {
      report.hash = std::move(value);
    } else {
      // Any other key lands here, so a new text field needs its own branch.
      report.timestamp = std::move(value);
    }
  };
  handlers.on_log_start = [&]() {
    have_log = true;
    present.insert("diff_log");
    // Fixed when the log starts: the seal runs over content first and then the log, so pieces can
    // be hashed on the way only if content has already come.
    content_before_log = have_content;
    return true;
  };
  handlers.on_log_piece = [&](std::string_view piece) {
    if (content_before_log) seal.add(piece);
    return splitter.feed(piece);
  };
  handlers.on_unknown = [&](const std::string& key) { unknown.push_back(key); };

  report.error = read_record(path, handlers);
  // Runs only after a successful read, so it cannot overwrite the reader's own error.
  if (report.error.empty() && have_log) report.error = splitter.finish();
  if (report.error.empty()) {
    for (const char* key : {"content", "diff_log", "hash", "name", "timestamp"})
      if (!present.count(key)) {
        report.error = std::string("mangler feltet «") + key + "»";
        break;
      }
    if (!report.error.empty()) {
    } else if (!storage::is_valid_utf8(report.content) || !storage::is_valid_utf8(report.name))
      report.error = "har tekst som ikke er gyldig UTF-8";
  }
  if (!report.error.empty()) return report;
  analysis.finish();

  // The seal. Export writes `content` before `diff_log`; a record with them the
  // other way round is hashed in a second pass over the log.
  if (!content_before_log) {
    storage::DeliverySeal second;
    second.add(report.content);
    RecordReadHandlers log_only;
    log_only.on_log_piece = [&](std::string_view piece) {
      second.add(piece);
      return std::string();
    };
    // Sets the error and then returns the report.
    if (auto e = read_record(path, log_only); !e.empty()) return report.error = e, report;
    report.recomputed_hash = second.hex_digest();
  } else {
    report.recomputed_hash = seal.hex_digest();
  }
  report.seal_ok = well_formed_hash(report.hash) && report.hash == report.recomputed_hash;

  // What the seal does not cover: name, timestamp, the file name, the document.
  const std::string file_name = path.filename().string();
  // The file name carries the first kShortSealLength characters of the hash, so the name is
  // compared only when the hash has the right form.
  if (well_formed_hash(report.hash)) {
    const std::string expected_file =
        storage::delivery_base_name(report.name, report.hash.substr(0, storage::kShortSealLength)) + ".tavlio";
    if (file_name != expected_file)
      report.problems.push_back("Navnet i innleveringen («" + report.name + "») passer ikke med filnavnet (ventet " +
                                expected_file + ")");
  }
  // At most one branch applies: an unreadable time is reported first and never compared with the
  // log.
  double delivered_ms = 0;
  if (!parse_rfc3339(report.timestamp, delivered_ms))
    report.problems.push_back("Leveringstidspunktet «" + report.timestamp + "» er ikke et gyldig tidspunkt");
  else if (report.entries > 0 && std::floor(delivered_ms) < report.last_entry_t)
    report.problems.push_back("Leveringstidspunktet er tidligere enn siste hendelse i loggen (kl. " +
                              clock_time(report.last_entry_t) + ")");
  else if (report.inputs > 0 && delivered_ms - report.last_input_t > kLateDeliveryMs)
    report.late_delivery = true;
  check_profile(report, options);
  for (const std::string& key : unknown) report.problems.push_back("Innleveringen har et ukjent felt «" + key + "»");

  const std::string last_markup = utf8(analysis.last_markup());
  report.last_text_matches = last_markup == report.content;
  if (!report.last_text_matches) report.problems.push_back("Den leverte teksten er ikke den siste teksten i loggen");
  report.delivered_text = html_to_text(report.content);
  report.words = count_words(report.delivered_text);

  fs::path docx = path;
  docx.replace_extension(".docx");
  // Compared with the last text in the log, not with the text taken from the delivered markup. A
  // missing document adds no problem; it only shows in report.docx.
  report.docx = compare_docx(docx, report.name, utf8(analysis.last_text()));
  if (report.docx == DocxState::Different) report.problems.push_back("Word-dokumentet ved siden av har ikke den samme teksten");
  else if (report.docx == DocxState::Unreadable)
    report.problems.push_back("Word-dokumentet ved siden av kan ikke leses");
  report.upload = read_upload_receipt(path);
  if (report.upload.found && !report.upload.hash.empty() && report.upload.hash != report.hash)
    report.problems.push_back("Kvitteringen ved siden av hører til en annen innlevering");
  return report;
}

}  // namespace tavlio::check
