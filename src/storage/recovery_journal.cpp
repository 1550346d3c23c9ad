/*
 * Lets a saved payload grow by small changes and frames those changes as signed journal lines.
 * split_payload cuts the payload into raw member texts; parse_change checks a change, change_fits
 * tests it against the parts, and only then may apply_change alter them; join_payload gives the
 * whole text again. Members stay as the JSON text they arrived in, so joining does not reformat
 * them. Each record's signature covers the one before it, starting from the recovery file's, so
 * read_journal verifies records strictly in order. Nothing is kept between calls.
 */
#include "storage/recovery_journal.h"

#include <cstdint>

#include "platform/sha256.h"
#include "platform/utf8.h"
#include "storage/js_json.h"

namespace tavlio::storage::journal {

namespace {

// header_line and record_line write these exact bytes and read_journal compares against them, so
// even an added space would make journals already on disk unreadable.
constexpr std::string_view kHeaderStart = "{\"base\":\"";
constexpr std::string_view kRecordStart = "{\"record\":";
constexpr std::string_view kSignatureMember = ",\"signature\":\"";
constexpr std::size_t kSignatureLength = 64;
// ,"signature":"<64 hex>"}
constexpr std::size_t kRecordEndLength = kSignatureMember.size() + kSignatureLength + 2;

bool is_signature(std::string_view s) {
  // Only lower-case digits pass: signatures are compared as text, so an upper-case one is
  // malformed rather than a mismatch.
  if (s.size() != kSignatureLength) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The end of the JSON value starting at text[pos] (after no white space), or
// npos when there is none. Only finds the value's extent: its content is checked
// where it matters.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  int depth = 0;
  // For [1,"]"],2 the first bracket raises depth to 1, the quoted bracket passes with its string,
  // the last bracket brings depth back to 0, and the answer is 7, the position of the comma after
  // the array.
  std::size_t i = pos;
  do {
    if (i >= text.size()) return std::string_view::npos;
    char c = text[i];
    if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::string_view::npos;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"')
          break;
      }
      ++i;
    } else if (c == '[' || c == '{') {
      ++depth;
      ++i;
    } else if (c == ']' || c == '}') {
      // One counter serves both kinds of bracket, so [1} has an extent too; parse_change refuses
      // it when it parses the value. A closing bracket at the top means no value starts here.
      if (--depth < 0) return std::string_view::npos;
      ++i;
    } else if (depth > 0) {
      ++i;  // separators, white space, numbers and literals inside a container
    } else {
      // A number or literal at the top: up to the next delimiter.
      std::size_t start = i;
      while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}' && text[i] != ' ') ++i;
      // Standing on a delimiter, white space included, means an empty value, so text with a space
      // after a colon is refused.
      if (i == start) return std::string_view::npos;
    }
  } while (depth > 0);
  return i;
}

// Reads `literal` at pos and the value after it; false when either is missing.
bool member(std::string_view text, std::size_t& pos, std::string_view literal, std::string_view& value) {
  // On false, pos may already have moved past the literal, so a caller has to give up rather than
  // try another member.
  if (text.substr(pos, literal.size()) != literal) return false;
  pos += literal.size();
  std::size_t end = skip_value(text, pos);
  if (end == std::string_view::npos) return false;
  value = text.substr(pos, end - pos);
  pos = end;
  return true;
}

bool is_string_text(std::string_view v) { return v.size() >= 2 && v.front() == '"' && v.back() == '"'; }
bool is_array_text(std::string_view v) { return v.size() >= 2 && v.front() == '[' && v.back() == ']'; }

void append_utf8(std::string& out, std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t cp = s[i];
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
      // Joins a surrogate pair into one code point: d83d de00 gives 0x10000 + 0xf400 + 0x200 =
      // 0x1f600. Encoding the halves separately would not be valid UTF-8.
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
      ++i;
    }
    platform::append_utf8(out, cp);
  }
}

bool is_low_surrogate(char16_t c) { return c >= 0xdc00 && c <= 0xdfff; }

// The inside of an array's text, or nothing when it is only white space.
std::string_view array_inside(std::string_view array_text) {
  std::string_view inside = array_text.substr(1, array_text.size() - 2);
  return inside.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string_view{} : inside;
}

json parse_or_discard(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// A number such as 3.0 is refused as well, so the later conversion to an unsigned integer loses
// nothing.
bool is_count(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

}  // namespace

// ---- payload ----

std::optional<PayloadParts> split_payload(std::string_view payload) {
  std::string_view name, html, log, timestamp, language, pdf_names;
  std::size_t pos = 0;
  // Accepts exactly these members in this order without white space between them. Any other
  // payload gives nullopt, and append_recovery then refuses changes until a whole save.
  if (!member(payload, pos, "{\"name\":", name) || !member(payload, pos, ",\"htmlContent\":", html) ||
      !member(payload, pos, ",\"diffLog\":", log) || !member(payload, pos, ",\"timestamp\":", timestamp) ||
      !member(payload, pos, ",\"language\":", language) || !member(payload, pos, ",\"pdfNames\":", pdf_names))
    return std::nullopt;
  if (payload.substr(pos) != "}") return std::nullopt;
  if (!is_string_text(html) || !is_array_text(log)) return std::nullopt;
  // A log of white space only would not read back the same once entries follow it.
  if (array_inside(log).size() != log.size() - 2) return std::nullopt;
  PayloadParts parts;
  parts.name = name;
  // The text keeps its quotes and escapes, and is held as UTF-16 because a splice counts in those
  // units. Position 0 is therefore the opening quote.
  parts.html = js::utf16_from_utf8(html);
  parts.log_entries = log.substr(1, log.size() - 2);
  parts.timestamp = timestamp;
  parts.language = language;
  parts.pdf_names = pdf_names;
  return parts;
}

std::string join_payload(const PayloadParts& parts) {
  std::string out;
  out.reserve(parts.log_entries.size() + parts.html.size() * 3 / 2 + parts.name.size() + parts.pdf_names.size() + 120);
  out += "{\"name\":";
  out += parts.name;
  out += ",\"htmlContent\":";
  append_utf8(out, parts.html);
  out += ",\"diffLog\":[";
  out += parts.log_entries;
  out += "],\"timestamp\":";
  out += parts.timestamp;
  out += ",\"language\":";
  out += parts.language;
  out += ",\"pdfNames\":";
  out += parts.pdf_names;
  out += "}";
  return out;
}

// ---- changes ----

Result<Change> parse_change(std::string_view text) {
  using R = Result<Change>;
  // The change goes into the journal as it stands, one record per line, so a raw line break would
  // split the record. An escaped \n inside a string is two ordinary characters and passes.
  if (text.find_first_of("\r\n") != std::string_view::npos) return R::fail("a change is one line");
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return R::fail("a change is a JSON object");
  Change change;
  std::vector<std::string_view> seen;
  std::size_t pos = 1;
  if (text.substr(pos) == "}") return R::ok(std::move(change));
  for (;;) {
    std::size_t key_end = skip_value(text, pos);
    if (key_end == std::string_view::npos || text[pos] != '"' || key_end >= text.size() || text[key_end] != ':')
      return R::fail("a member name is missing");
    std::string_view key = text.substr(pos + 1, key_end - pos - 2);
    for (std::string_view k : seen)
      if (k == key) return R::fail("member " + std::string(key) + " given twice");
    seen.push_back(key);
    pos = key_end + 1;
    std::size_t value_end = skip_value(text, pos);
    if (value_end == std::string_view::npos) return R::fail("the value of " + std::string(key) + " is cut short");
    std::string_view raw = text.substr(pos, value_end - pos);
    // Parsing only checks the value; what is stored for strings and arrays is the raw text, so its
    // bytes survive unchanged.
    json value = parse_or_discard(raw);
    if (value.is_discarded()) return R::fail("the value of " + std::string(key) + " is not JSON");

    if (key == "name" || key == "timestamp" || key == "language") {
      if (!value.is_string()) return R::fail(std::string(key) + " is not a string");
      (key == "name" ? change.name : key == "timestamp" ? change.timestamp : change.language) = std::string(raw);
    } else if (key == "pdfNames") {
      if (!value.is_array()) return R::fail("pdfNames is not an array");
      for (const json& item : value)
        if (!item.is_string()) return R::fail("pdfNames holds something other than names");
      change.pdf_names = std::string(raw);
    } else if (key == "diffLog") {
      if (!value.is_array()) return R::fail("diffLog is not an array");
      change.log_entries = array_inside(raw);
    } else if (key == "htmlContent") {
      if (!value.is_array() || value.size() != 3 || !is_count(value[0]) || !is_count(value[1]) || !value[2].is_string())
        return R::fail("htmlContent is not a change [start, removed, inserted]");
      Splice splice;
      splice.start = value[0].get<std::uint64_t>();
      splice.removed = value[1].get<std::uint64_t>();
      // The inserted text is decoded once here and then placed into raw JSON text, so it must
      // still be escaped after decoding: a quote in the HTML has to arrive as a backslash and a
      // quote.
      splice.inserted = js::utf16_from_utf8(value[2].get_ref<const std::string&>());
      change.html = std::move(splice);
    } else {
      return R::fail("unknown member " + std::string(key));
    }
    pos = value_end;
    if (pos >= text.size()) return R::fail("the object is cut short");
    // The closing brace must be the last character. A trailing comma gets past the next check but
    // fails on the following turn, because a brace starts no member name.
    if (text[pos] == '}' && pos + 1 == text.size()) break;
    if (text[pos] != ',') return R::fail("members are not separated by commas");
    ++pos;
  }
  return R::ok(std::move(change));
}

bool change_fits(const PayloadParts& parts, const Change& change) {
  if (!change.html) return true;
  const Splice& s = *change.html;
  const std::u16string& text = parts.html;
  // Written as a subtraction because start + removed could wrap around. With 10 units, start 4 and
  // removed 7, 7 exceeds the 6 left and the change is refused.
  if (s.start > text.size() || s.removed > text.size() - s.start) return false;
  // A cut between the two halves of a surrogate pair would leave half a character.
  auto cuts_pair = [&](std::size_t at) { return at > 0 && at < text.size() && is_low_surrogate(text[at]); };
  return !cuts_pair(s.start) && !cuts_pair(s.start + s.removed);
}

// Call only after change_fits answered true for these same parts; replace throws when start lies
// past the end. The log is extended, while the other members are replaced.
void apply_change(PayloadParts& parts, const Change& change) {
  if (change.name) parts.name = *change.name;
  if (change.timestamp) parts.timestamp = *change.timestamp;
  if (change.language) parts.language = *change.language;
  if (change.pdf_names) parts.pdf_names = *change.pdf_names;
  if (!change.log_entries.empty()) {
    // The comma goes only between entries: 1 followed by 2 becomes 1,2, while a first entry or an
    // empty addition gets none.
    if (!parts.log_entries.empty()) parts.log_entries += ',';
    parts.log_entries += change.log_entries;
  }
  // On "<p>a</p>", quotes included, the splice [5,0,"b"] inserts before the closing tag and gives
  // "<p>ab</p>".
  if (change.html) parts.html.replace(change.html->start, change.html->removed, change.html->inserted);
}

// ---- journal file ----

std::string chain_signature(std::string_view previous_signature, std::string_view change, std::string_view machine_id,
                            std::string_view salt) {
  // Covering the previous signature means that a record edited, moved or removed from the middle
  // breaks the check from there on. Records cut from the end leave a chain that still verifies.
  platform::Sha256 sha;
  sha.update(previous_signature);
  sha.update(change);
  sha.update(machine_id);
  sha.update(salt);
  return sha.hex_digest();
}

std::string header_line(std::string_view base_signature) {
  return std::string(kHeaderStart) + std::string(base_signature) + "\"}\n";
}

std::string record_line(std::string_view change, std::string_view signature) {
  std::string line;
  line.reserve(kRecordStart.size() + change.size() + kRecordEndLength + 1);
  line += kRecordStart;
  line += change;
  line += kSignatureMember;
  line += signature;
  // The line break comes last and marks the record as complete; read_journal ignores a last line
  // without it.
  line += "\"}\n";
  return line;
}

JournalContent read_journal(std::string_view text, std::string_view file_signature, std::string_view machine_id,
                            std::string_view salt) {
  JournalContent out;
  std::size_t pos = 0;
  // The next complete line (without its line break), or nothing at the end or
  // before a last line that was cut short.
  auto next_line = [&](std::string_view& line) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;
    line = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  auto broken = [&](std::string problem) {
    out.state = JournalState::Broken;
    out.problem = std::move(problem);
    return out;
  };

  std::string_view header;
  if (!next_line(header)) return out;  // Empty
  if (header.size() != kHeaderStart.size() + kSignatureLength + 2 || header.substr(0, kHeaderStart.size()) != kHeaderStart ||
      header.substr(header.size() - 2) != "\"}" || !is_signature(header.substr(kHeaderStart.size(), kSignatureLength)))
    return broken("its first line is not a journal header");
  std::string_view base = header.substr(kHeaderStart.size(), kSignatureLength);
  // Decided before any record is looked at, so a stale journal yields no changes and is not called
  // tampered.
  if (base != file_signature) {
    out.state = JournalState::Stale;
    return out;
  }
  out.state = JournalState::Valid;
  out.last_signature = base;
  std::string_view line;
  for (int number = 2; next_line(line); ++number) {
    // The shortest record has 92 bytes: 10 before the change, 2 for {} and 80 after it. Testing
    // the length first keeps the subtractions below from wrapping.
    if (line.size() < kRecordStart.size() + 2 + kRecordEndLength || line.substr(0, kRecordStart.size()) != kRecordStart ||
        line.substr(line.size() - kRecordEndLength, kSignatureMember.size()) != kSignatureMember ||
        line.substr(line.size() - 2) != "\"}" || !is_signature(line.substr(line.size() - kSignatureLength - 2, kSignatureLength)))
      return broken("line " + std::to_string(number) + " is not a journal record");
    std::string_view change = line.substr(kRecordStart.size(), line.size() - kRecordStart.size() - kRecordEndLength);
    std::string_view signature = line.substr(line.size() - kSignatureLength - 2, kSignatureLength);
    std::string expected = chain_signature(out.last_signature, change, machine_id, salt);
    if (expected != signature) {
      out.state = JournalState::Tampered;
      // A failed signature discards even the records verified before it, whereas a malformed line
      // leaves them in changes for load_recovery to use.
      out.changes.clear();
      return out;
    }
    // This is a view into text, which must outlive the returned content.
    out.changes.push_back(change);
    out.last_signature = std::move(expected);
  }
  return out;
}

}  // namespace tavlio::storage::journal
