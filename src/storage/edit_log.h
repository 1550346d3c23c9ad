#pragma once
// Expansion of the page's compact edit log into the full-snapshot log text.
//
// The compact log (the one contract between the page and the host) is a JSON
// array of entries in log order:
//
//   * A compact input entry  {"t": T, "type": TYPE, "dv": [S, R, INS], "dh": [S, R, INS]}
//     `dv` turns the text `v` of the previous input entry into this entry's `v`:
//     remove R code units at offset S, then insert the string INS there. `dh` does
//     the same for the markup `h`. Offsets and counts are UTF-16 code units, as
//     JavaScript strings count. Before the first input entry both texts are "".
//     Other members of a compact entry are not part of the log and are left out.
//   * A full input entry, one carrying string members `v` and `h` itself, is
//     written as it is and becomes the base for the next compact entry.
//   * Every other entry (start, extra resource, restored, tamper) is written as
//     it is.
//
// Expanded, a compact input entry is {"t":T,"v":V,"h":H,"type":TYPE} in that
// order, and the whole log is exactly the text JSON.stringify gives for the
// full-snapshot log: its escaping, its numbers, its member order.
#include <functional>
#include <string>
#include <string_view>

namespace tavlio::storage {

// Receives consecutive pieces of the expanded text.
using TextSink = std::function<void(std::string_view piece)>;

// Streams the expanded log into `sink` piece by piece; the whole expanded text is
// never held in memory. Answers an empty text on success, else why the log does
// not apply (the sink may then have received part of the text).
std::string expand_edit_log(std::string_view compact_log, const TextSink& sink);

namespace js {
struct Value;
}
// Applies one change [S, R, INS] (`key` names it in the error) to `target`;
// answers an empty text, or why the change does not fit.
std::string apply_log_change(const js::Value* change, const char* key, std::u16string& target);

}  // namespace tavlio::storage
