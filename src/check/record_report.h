#pragma once
// What checking one delivered record finds: the facts shown in the table, the
// JSON and the HTML page.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "check/upload_receipt.h"

namespace tavlio::check {

struct CheckOptions {
  std::size_t large_insertion = 20;  // one input adding more characters than this is flagged
  bool for_page = false;             // also keep the compact log and replay points for the HTML page
  // The school's exam profiles (SHA-256 of each file's bytes, and its name); when
  // any are given, a record written under another profile, or none, is a deviation.
  std::vector<std::pair<std::string, std::string>> school_profiles;  // digest, name
};

// A moment worth a look, with the entry it belongs to.
struct FlaggedMoment {
  std::size_t entry = 0;  // index in the log
  double t = 0;           // ms since 1970
  std::string kind;       // "large", "paste", "tamper", "restore", "resource", "typing", "continuity", "lock",
                          // "synthetic", "environment", "teacher", "set-aside", "profile", "end-time"
  std::string text;       // Norwegian, for the teacher
};

enum class DocxState { Missing, Same, Different, Unreadable };

struct RecordReport {
  std::string path;   // as found
  std::string error;  // non-empty: the file could not be checked (Norwegian reason)

  std::string name, timestamp, hash, content;
  bool seal_ok = false;
  std::string recomputed_hash;

  std::size_t entries = 0, inputs = 0, restores = 0, tampers = 0, large_insertions = 0, paste_inputs = 0;
  std::size_t refused_pastes = 0;                 // pastes and drops the program stopped
  std::vector<std::string> resources;             // names of files added during the session
  std::string exam_profile;                       // the school's exam profile the text was written under, if any
  std::vector<std::string> exam_profile_digests;  // of every profile entry in the log
  std::string end_time;                           // the end time the teacher set, "HH:MM", if any
  std::size_t words = 0;
  double first_input_t = 0, last_input_t = 0, last_entry_t = 0;
  double writing_ms = 0, active_ms = 0;
  std::size_t typing_stretches = 0;  // stretches faster or more regular than a person types
  std::size_t lock_incidents = 0, open_lock_incidents = 0;
  double lock_incident_ms = 0;
  std::vector<std::pair<std::string, std::size_t>> lock_kinds;  // kind and count, in the order first seen
  std::size_t synthetic_keys = 0;
  double first_synthetic_t = 0;
  bool have_environment = false;
  std::size_t monitors = 0;
  std::string virtualised;                 // as the machine reported it; "none" for real hardware
  std::vector<std::string> other_windows;  // class names of other programs' windows at the start
  bool late_delivery = false;              // delivered more than a day after the last input
  bool last_text_matches = false;
  DocxState docx = DocxState::Missing;
  std::string delivered_text;  // the content as plain text
  UploadReceipt upload;        // the receipt of sending it on to the school, if one lies beside it

  std::vector<std::string> problems;  // inconsistencies: the record does not hold together
  std::vector<FlaggedMoment> moments;

  // For the page only.
  std::string compact_log;  // JSON array in the compact form
  std::string checkpoints;  // JSON object: input index → full text, so any moment is a few changes away

  bool consistent() const { return error.empty() && seal_ok && problems.empty(); }
  // What a teacher should look at even when the record holds together, by key:
  // "lock_incidents", "synthetic_input", "paste", "implausible_typing", "tamper", "late_delivery".
  std::vector<std::string> look_at() const {
    std::vector<std::string> keys;
    if (lock_incidents) keys.push_back("lock_incidents");
    if (synthetic_keys) keys.push_back("synthetic_input");
    if (paste_inputs || refused_pastes) keys.push_back("paste");
    if (typing_stretches) keys.push_back("implausible_typing");
    if (tampers) keys.push_back("tamper");
    if (late_delivery) keys.push_back("late_delivery");
    return keys;
  }
};

}  // namespace tavlio::check
