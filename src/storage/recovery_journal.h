#pragma once
// The recovery journal: what changed between two saves, appended beside the
// recovery file instead of rewriting it whole.
//
// The page's recovery payload has a fixed form,
//   {"name":N,"htmlContent":H,"diffLog":[E,E,...],"timestamp":T,"language":L,"pdfNames":P}
// and a change names only what differs from the payload it extends, as a JSON
// object with any of these members:
//   "diffLog":     [E,...]     entries appended to the log, as the page wrote them
//   "htmlContent": [S,R,INS]   on the JSON text of htmlContent (quotes and escapes
//                              included): remove R UTF-16 code units at S, insert INS
//   "language", "name", "pdfNames", "timestamp": the member's new value
// Every value is kept as the exact text the page sent, so a payload rebuilt from
// a base and its changes is byte for byte the payload the page would have sent
// whole.
//
// The journal file is JSON lines: a header naming the recovery file it extends by
// that file's signature, then one line per change, each signed in a chain:
//   {"base":"<signature of recovery.json>"}
//   {"record":<change>,"signature":"<SHA-256 of previous signature + change + machine id + salt>"}
// A removed, reordered, altered or made-up line breaks the chain. A last line
// without its line break is a write cut short and is not part of the journal.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace tavlio::storage::journal {

// A payload in the page's form, cut into the JSON texts of its members.
struct PayloadParts {
  std::string name;
  std::u16string html;      // the JSON text of htmlContent, as UTF-16 code units
  std::string log_entries;  // the inside of the diffLog array
  std::string timestamp;
  std::string language;
  std::string pdf_names;
};

// The parts of a payload; nothing when the payload is not exactly in the page's
// compact form (then no change can extend it).
std::optional<PayloadParts> split_payload(std::string_view payload);
std::string join_payload(const PayloadParts& parts);

struct Splice {
  std::size_t start = 0;
  std::size_t removed = 0;
  std::u16string inserted;
};

struct Change {
  std::optional<std::string> name, timestamp, language, pdf_names;
  std::string log_entries;  // empty: no entries added
  std::optional<Splice> html;
};

// Reads a change text; the error says what is wrong with it.
Result<Change> parse_change(std::string_view text);
// Whether the change applies to these parts (its splice lies inside the text and
// cuts no character in two).
bool change_fits(const PayloadParts& parts, const Change& change);
void apply_change(PayloadParts& parts, const Change& change);

// ---- the journal file ----

std::string chain_signature(std::string_view previous_signature, std::string_view change, std::string_view machine_id,
                            std::string_view salt);
std::string header_line(std::string_view base_signature);
std::string record_line(std::string_view change, std::string_view signature);

enum class JournalState {
  Empty,     // no complete header line: nothing was ever committed
  Valid,     // every complete line verified
  Stale,     // a well-formed journal of another recovery file (an earlier one)
  Broken,    // a complete line that is not a header or record line
  Tampered,  // a well-formed record line whose signature does not match
};

struct JournalContent {
  JournalState state = JournalState::Empty;
  std::vector<std::string_view> changes;  // the verified changes, in order (Valid, Broken: those before the fault)
  std::string last_signature;             // the chain's last signature (the base's when there is no change)
  std::string problem;                    // for Broken: what is wrong
};

// Reads a journal's text against the signature of the recovery file beside it.
JournalContent read_journal(std::string_view text, std::string_view file_signature, std::string_view machine_id,
                            std::string_view salt);

}  // namespace tavlio::storage::journal
