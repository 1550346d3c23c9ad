// The signed recovery file: recovery.json in the app data directory, holding
// {"payload":<the UI's text>,"signature":<64 hex digits>} in that order, and
// beside it the journal recovery.journal of the changes saved since
// (storage/recovery_journal.h). Every so often the journal is folded into a new
// recovery.json and starts again.
//
// Nothing found on disk is destroyed: a recovery file or journal that cannot be
// read, parsed or verified, or a journal whose last records were taken away, is
// renamed to a dated name in the same folder, with the reason in a text file
// beside it, before the first save or clear of a run. What was set aside is
// told to the page (`recovery_set_aside`), which tells the student.
//
// recovery.head names how many records the journal held after the last append,
// so that records cut from its end (a rollback) are noticed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "config.h"
#include "platform/atomic_file.h"
#include "platform/sha256.h"
#include "storage/json_text.h"
#include "storage/recovery_journal.h"
#include "storage/storage.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

struct RecoveryState {
  // The files found at start have been looked at, and unusable ones set aside.
  bool inspected = false;
  // The saved payload in parts, while recovery.json and the journal on disk hold
  // exactly it; empty when a change cannot extend what is saved.
  std::optional<journal::PayloadParts> parts;
  std::string file_signature;
  std::uintmax_t file_bytes = 0;
  bool journal_started = false;  // recovery.journal extends the current recovery.json
  std::uintmax_t journal_bytes = 0;
  std::string last_signature;  // the chain's end: the file's signature before the first record
  std::size_t journal_records = 0;
  // What of the files found at start cannot be used, once looked at; kept for the page.
  std::optional<json> findings;
};

namespace {

constexpr const char* kRecoveryFileName = "recovery.json";
constexpr const char* kJournalFileName = "recovery.journal";
constexpr const char* kHeadFileName = "recovery.head";
constexpr const char* kTamperLine = "Tamper detection: Recovery file signature mismatch!";

// The journal is folded into recovery.json once it holds half as many bytes as
// the file (at least 64 KiB): the file's rewrites then cost about two bytes per
// byte of change whatever the session's length, and a load reads at most one and
// a half times the file.
constexpr std::uintmax_t kFoldMinimumBytes = 64 * 1024;

RecoveryState& state_of(const StorageContext& ctx) {
  if (!ctx.recovery) ctx.recovery = std::make_shared<RecoveryState>();
  return *ctx.recovery;
}

// Plain SHA-256 over payload, machine identifier and salt, fed one after the
// other so a large payload is never copied.
std::string recovery_signature(const StorageContext& ctx, std::string_view payload) {
  platform::Sha256 sha;
  sha.update(payload);
  sha.update(machine_identifier(ctx));
  sha.update(config::kRecoverySalt);
  return sha.hex_digest();
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string write_recovery_file(const StorageContext& ctx, std::string_view payload, const std::string& signature,
                                std::uintmax_t& bytes) {
  std::string file;
  file.reserve(payload.size() + payload.size() / 8 + 100);
  file += "{\"payload\":";
  append_json_string(file, payload);
  file += ",\"signature\":\"";
  file += signature;
  file += "\"}";
  bytes = file.size();
  return platform::write_file_atomically(ctx.app_data_dir / kRecoveryFileName, file);
}

// ---- reading what is on disk ----

struct FileFound {
  enum class State { Missing, Unusable, Tampered, Valid } state = State::Missing;
  std::string error;  // Unusable: the error load_recovery answers
  std::string payload;
  std::string signature;
};

FileFound read_recovery_file(const StorageContext& ctx) {
  FileFound found;
  const fs::path path = ctx.app_data_dir / kRecoveryFileName;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return found;
  auto unusable = [&](std::string error) {
    found.state = FileFound::State::Unusable;
    found.error = std::move(error);
    return found;
  };

  std::string text;
  if (auto e = platform::read_whole_file(path, text); !e.empty()) return unusable(e);
  json file;
  try {
    file = json::parse(text);
  } catch (const json::exception& e) {
    return unusable(e.what());
  }
  text.clear();
  text.shrink_to_fit();

  if (!file.is_object() || !file.contains("signature") || !file["signature"].is_string())
    return unusable("Invalid signature format");
  if (!file.contains("payload") || !file["payload"].is_string()) return unusable("Invalid payload format");

  found.payload = std::move(file["payload"].get_ref<std::string&>());
  found.signature = std::move(file["signature"].get_ref<std::string&>());
  found.state =
      same_text(recovery_signature(ctx, found.payload), found.signature) ? FileFound::State::Valid : FileFound::State::Tampered;
  return found;
}

struct JournalFound {
  bool exists = false;
  std::string text;
  journal::JournalContent content;  // views into text
  std::string problem;              // why it cannot be used, when it cannot
  bool tampered = false;            // a record fails its signature
};

// How many records recovery.head says the journal of the file with this
// signature held; 0 when the head is missing, unreadable or of another file.
std::size_t records_in_head(const StorageContext& ctx, const std::string& file_signature) {
  std::string text;
  if (!platform::read_whole_file(ctx.app_data_dir / kHeadFileName, text).empty()) return 0;
  json head = json::parse(text, nullptr, false);
  if (!head.is_object() || !head.contains("base") || head["base"] != file_signature || !head.contains("records") ||
      !head["records"].is_number_unsigned())
    return 0;
  return head["records"].get<std::size_t>();
}

// The journal beside a valid recovery file, with its verified changes.
JournalFound read_journal_file(const StorageContext& ctx, const FileFound& file) {
  JournalFound found;
  const fs::path path = ctx.app_data_dir / kJournalFileName;
  struct stat st {};
  const std::size_t expected_records = file.state == FileFound::State::Valid ? records_in_head(ctx, file.signature) : 0;
  if (::stat(path.c_str(), &st) != 0) {
    if (expected_records > 0) found.problem = "the journal of " + std::to_string(expected_records) + " records is missing";
    return found;
  }
  found.exists = true;
  if (file.state != FileFound::State::Valid) {
    found.problem = "there is no valid recovery file beside it";
    return found;
  }
  if (auto e = platform::read_whole_file(path, found.text); !e.empty()) {
    found.problem = e;
    return found;
  }
  found.content = journal::read_journal(found.text, file.signature, machine_identifier(ctx), config::kRecoverySalt);
  switch (found.content.state) {
    // Left by a kill between writing a new recovery file and removing the journal
    // it replaced: everything in it is in the file already. The next save removes it.
    case journal::JournalState::Stale: break;
    case journal::JournalState::Broken: found.problem = found.content.problem; break;
    case journal::JournalState::Tampered:
      found.problem = "signature mismatch";
      found.tampered = true;
      break;
    default: break;
  }
  const std::size_t records = found.content.changes.size();
  const bool readable =
      found.content.state == journal::JournalState::Valid || found.content.state == journal::JournalState::Empty;
  if (found.problem.empty() && readable && records < expected_records)
    found.problem = "rolled back: " + std::to_string(expected_records - records) + " of its " + std::to_string(expected_records) +
                    " records are missing at the end";
  return found;
}

// The payload of the file with the journal's changes applied, as far as they
// apply; `problem` says why not all did.
std::string payload_with_changes(const std::string& payload, const std::vector<std::string_view>& changes, std::string& problem) {
  if (changes.empty()) return payload;
  auto parts = journal::split_payload(payload);
  if (!parts) {
    problem = "the recovery file's payload cannot take changes";
    return payload;
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    auto change = journal::parse_change(changes[i]);
    if (!change || !journal::change_fits(*parts, change.value())) {
      problem = "record " + std::to_string(i + 1) + " does not apply" + (change ? "" : ": " + change.error());
      break;
    }
    journal::apply_change(*parts, change.value());
  }
  return journal::join_payload(*parts);
}

// ---- setting unusable files aside ----

std::string utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H-%M-%SZ", &tm);
  return buffer;
}

// Renames `name` to "recovery.unusable-<UTC time>[-N]<ext>" without replacing
// anything; answers the new name, or the failure.
Result<std::string> set_aside(const StorageContext& ctx, const char* name, const std::string& ext, const std::string& stamp) {
  const fs::path from = ctx.app_data_dir / name;
  for (int n = 1; n < 100; ++n) {
    std::string kept = "recovery.unusable-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ext;
    const fs::path to = ctx.app_data_dir / kept;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Result<std::string>::ok(kept);
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {  // a file system without the no-replace rename
      std::error_code ec;
      if (fs::exists(to, ec)) continue;
      if (::rename(from.c_str(), to.c_str()) == 0) return Result<std::string>::ok(kept);
    }
    return Result<std::string>::fail(platform::system_error_text("could not set aside", from, errno));
  }
  return Result<std::string>::fail(platform::system_error_text("could not set aside", from, EEXIST));
}

// What cannot be used of the files found at start, each with the file it concerns
// and the reason. A tampered journal takes its recovery file with it: without
// the journal the file alone is not the student's last work.
struct Finding {
  const char* name;
  std::string reason;
};

std::vector<Finding> unusable_files(const StorageContext& ctx) {
  std::vector<Finding> out;
  FileFound file = read_recovery_file(ctx);
  JournalFound journal_found = read_journal_file(ctx, file);
  if (journal_found.problem.empty() && journal_found.content.state == journal::JournalState::Valid) {
    std::string problem;
    payload_with_changes(file.payload, journal_found.content.changes, problem);
    journal_found.problem = problem;
  }
  if (file.state == FileFound::State::Unusable || file.state == FileFound::State::Tampered)
    out.push_back({kRecoveryFileName, file.state == FileFound::State::Tampered ? "signature mismatch" : file.error});
  else if (journal_found.tampered)
    out.push_back({kRecoveryFileName, "its journal failed the signature check"});
  if (!journal_found.problem.empty())
    out.push_back({journal_found.exists ? kJournalFileName : kHeadFileName, journal_found.problem});
  return out;
}

const json& findings_at_start(const StorageContext& ctx) {
  RecoveryState& state = state_of(ctx);
  if (!state.findings) {
    json list = json::array();
    for (const Finding& f : unusable_files(ctx)) list.push_back({{"file", f.name}, {"reason", f.reason}});
    state.findings = std::move(list);
  }
  return *state.findings;
}

// Before the first save or clear of a run: what cannot be used of the files
// found is renamed, with its reason beside it, so nothing replaces or deletes
// it. A failure here stops the save.
std::string set_aside_unusable_files(const StorageContext& ctx) {
  RecoveryState& state = state_of(ctx);
  if (state.inspected) return {};
  const json& findings = findings_at_start(ctx);
  const std::string stamp = utc_stamp();
  for (const json& finding : findings) {
    const std::string name = finding["file"];
    const std::string reason = finding["reason"];
    const std::string ext = name == kRecoveryFileName ? ".json" : name == kJournalFileName ? ".journal" : ".head";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(ctx.app_data_dir / name, ec))) continue;  // a missing journal: its head is kept
    auto kept = set_aside(ctx, name.c_str(), ext, stamp);
    if (!kept) return kept.error();
    // The reason beside the file, for whoever looks into it; the file itself is what counts.
    (void)platform::write_file_atomically(ctx.app_data_dir / (kept.value() + ".txt"), name + ": " + reason + "\n");
    const std::string what = name == kRecoveryFileName  ? "Recovery file"
                             : name == kJournalFileName ? "Recovery journal"
                                                        : "Recovery head";
    log_host(ctx, what + " could not be used (" + reason + "); kept as " + kept.value());
  }
  state.inspected = true;
  return {};
}

// Empties the journal: the recovery file now holds everything.
void forget_journal(const StorageContext& ctx, RecoveryState& state, const std::string& file_signature,
                    std::uintmax_t file_bytes) {
  std::error_code ec;
  fs::remove(ctx.app_data_dir / kJournalFileName, ec);  // if it stays, it no longer matches and is ignored
  fs::remove(ctx.app_data_dir / kHeadFileName, ec);     // if it stays, it names another file and is ignored
  state.journal_records = 0;
  state.file_signature = file_signature;
  state.file_bytes = file_bytes;
  state.journal_started = false;
  state.journal_bytes = 0;
  state.last_signature = file_signature;
}

// Appends one line to the started journal, flushed to disk; on failure the
// journal is cut back to what it held.
std::string append_line(const fs::path& path, std::uintmax_t expected_size, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return platform::system_error_text("could not open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) != expected_size) {
    ::close(fd);
    return kRecoveryBaseMismatch;  // changed by someone else: the page saves whole
  }
  std::string_view rest = line;
  std::string error;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = platform::system_error_text("could not write", path, errno);
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error.empty() && ::fdatasync(fd) != 0) error = platform::system_error_text("could not flush", path, errno);
  if (!error.empty() && ::ftruncate(fd, static_cast<off_t>(expected_size)) != 0) error += " (journal left longer)";
  ::close(fd);
  return error;
}

// Records how many records the journal holds now: written whole and renamed into
// place, but not flushed, so an input costs no more disk flushes than its journal
// line. After a power cut the head may be older than the journal (never newer: the
// line was flushed first), which only misses a rollback, never invents one. A
// failure likewise only weakens the check, so it is logged and the change stands.
void write_head(const StorageContext& ctx, const RecoveryState& state) {
  const json head = {{"base", state.file_signature}, {"records", state.journal_records}};
  const std::string text = head.dump();
  const fs::path target = ctx.app_data_dir / kHeadFileName;
  const fs::path temp = ctx.app_data_dir / ".tavlio-head.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return;
  log_host(ctx, platform::system_error_text("Recovery head could not be written:", target, errno));
  ::unlink(temp.c_str());
}

void fold_journal(const StorageContext& ctx, RecoveryState& state) {
  const std::string payload = journal::join_payload(*state.parts);
  const std::string signature = recovery_signature(ctx, payload);
  std::uintmax_t bytes = 0;
  if (auto e = write_recovery_file(ctx, payload, signature, bytes); !e.empty()) {
    // The journal holds everything still; the fold is tried again on the next change.
    log_host(ctx, "Recovery journal could not be folded: " + e);
    return;
  }
  forget_journal(ctx, state, signature, bytes);
}

std::string json_quoted(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace

CommandResult save_recovery(const StorageContext& ctx, const std::string& data) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  // The file must read back exactly; text that is not UTF-8 could not.
  if (!is_valid_utf8(data)) return CommandResult::fail("Recovery data is not valid UTF-8 text");
  if (auto e = ensure_directory(ctx.app_data_dir); !e.empty()) return CommandResult::fail(e);
  if (auto e = set_aside_unusable_files(ctx); !e.empty()) return CommandResult::fail(e);

  RecoveryState& state = state_of(ctx);
  state.parts.reset();
  const std::string signature = recovery_signature(ctx, data);
  std::uintmax_t bytes = 0;
  if (auto e = write_recovery_file(ctx, data, signature, bytes); !e.empty()) return CommandResult::fail(e);
  forget_journal(ctx, state, signature, bytes);
  state.parts = journal::split_payload(data);
  return nothing();
}

CommandResult append_recovery(const StorageContext& ctx, const std::string& base, const std::string& change_text) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  auto change = journal::parse_change(change_text);
  if (!change) return CommandResult::fail("Invalid recovery change: " + change.error());
  RecoveryState& state = state_of(ctx);
  if (!state.parts || state.parts->timestamp != json_quoted(base) || !journal::change_fits(*state.parts, change.value()))
    return CommandResult::fail(kRecoveryBaseMismatch);

  const fs::path path = ctx.app_data_dir / kJournalFileName;
  std::string signature =
      journal::chain_signature(state.last_signature, change_text, machine_identifier(ctx), config::kRecoverySalt);
  std::string line = journal::record_line(change_text, signature);
  if (!state.journal_started) {
    // A new journal appears whole or not at all, replacing one left over.
    std::string text = journal::header_line(state.file_signature) + line;
    if (auto e = platform::write_file_atomically(path, text); !e.empty()) return CommandResult::fail(e);
    state.journal_started = true;
    state.journal_bytes = text.size();
  } else {
    if (auto e = append_line(path, state.journal_bytes, line); !e.empty()) {
      // Unsure what the journal holds now: the next save must be whole.
      if (e == kRecoveryBaseMismatch || e.find("journal left longer") != std::string::npos) state.parts.reset();
      return CommandResult::fail(e);
    }
    state.journal_bytes += line.size();
  }
  journal::apply_change(*state.parts, change.value());
  state.last_signature = std::move(signature);
  ++state.journal_records;
  write_head(ctx, state);

  const std::uintmax_t fold_at =
      ctx.recovery_fold_bytes ? ctx.recovery_fold_bytes : std::max(kFoldMinimumBytes, state.file_bytes / 2);
  if (state.journal_bytes >= fold_at) fold_journal(ctx, state);
  return nothing();
}

CommandResult load_recovery(const StorageContext& ctx) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  if (!state_of(ctx).inspected) findings_at_start(ctx);
  FileFound file = read_recovery_file(ctx);
  switch (file.state) {
    case FileFound::State::Missing: return CommandResult::fail("No recovery file");
    case FileFound::State::Unusable: return CommandResult::fail(file.error);
    case FileFound::State::Tampered: log_host(ctx, kTamperLine); return CommandResult::fail("TAMPERED");
    case FileFound::State::Valid: break;
  }
  JournalFound journal_found = read_journal_file(ctx, file);
  if (!journal_found.exists) return CommandResult::ok(std::move(file.payload));
  if (journal_found.content.state == journal::JournalState::Tampered) {
    log_host(ctx, kTamperLine);
    return CommandResult::fail("TAMPERED");
  }
  // A journal that cannot be used in full gives what of it can be verified; the
  // first save sets it aside.
  std::string problem;
  return CommandResult::ok(payload_with_changes(file.payload, journal_found.content.changes, problem));
}

CommandResult clear_recovery(const StorageContext& ctx) {
  if (ctx.app_data_dir.empty()) return nothing();
  log_host(ctx, "Clearing recovery data");
  std::error_code ec;
  // What cannot be used is kept, never deleted; if it cannot be moved, it stays where it is.
  if (auto e = set_aside_unusable_files(ctx); !e.empty()) {
    log_host(ctx, "Recovery files kept in place: " + e);
  } else {
    fs::remove(ctx.app_data_dir / kRecoveryFileName, ec);
    fs::remove(ctx.app_data_dir / kJournalFileName, ec);
    fs::remove(ctx.app_data_dir / kHeadFileName, ec);
  }
  fs::remove_all(ctx.app_data_dir / kResourcesDirName, ec);
  platform::remove_stale_temporary_files(ctx.app_data_dir);
  RecoveryState& state = state_of(ctx);
  state.parts.reset();
  state.journal_started = false;
  state.journal_bytes = 0;
  state.journal_records = 0;
  return nothing();
}

CommandResult recovery_set_aside(const StorageContext& ctx) {
  if (ctx.app_data_dir.empty()) return CommandResult::ok(json::array());
  json out = json::array();
  for (const json& finding : findings_at_start(ctx))
    out.push_back({{"reason", finding["file"].get<std::string>() + ": " + finding["reason"].get<std::string>()}});
  return CommandResult::ok(std::move(out));
}

void remove_stale_temporary_files(const StorageContext& ctx) {
  if (!ctx.app_data_dir.empty()) {
    platform::remove_stale_temporary_files(ctx.app_data_dir);
    platform::remove_stale_temporary_files(ctx.app_data_dir / kResourcesDirName);
  }
  if (!ctx.desktop_dir.empty()) platform::remove_stale_temporary_files(ctx.desktop_dir);
}

}  // namespace tavlio::storage
