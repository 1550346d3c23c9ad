#pragma once
// The commands that touch the disk: recovery file, session resources, Word to PDF
// and delivery. Each is a plain function returning JSON (null for nothing) or an
// error text; none throws.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "platform/paths.h"
#include "result.h"

namespace tavlio::storage {

// What the recovery store knows of its files between commands (recovery.cpp).
struct RecoveryState;

struct StorageContext {
  std::filesystem::path app_data_dir;  // holds recovery.json and resources/
  std::filesystem::path cache_dir;     // the converter's private profile lives below it
  std::filesystem::path desktop_dir;   // where deliveries go; home_dir when it is missing
  std::filesystem::path home_dir;
  std::string machine_id;                                              // the machine identifier, or the fallback identifier
  std::filesystem::path exam_profile_path = config::kExamProfilePath;  // the school's exam profile, if installed
  std::vector<std::string> test_popup_hosts;                           // test builds: loopback hosts popups may show over http
  std::function<void(const std::string&)> host_log;                    // writes one line with the host tag
  std::string delivery_ca_file;  // test builds: the test CA for uploads; empty: the system's certificate store
  // Word to PDF: the LibreOffice program (searched in PATH) and the time it may take.
  std::string converter_program = "soffice";
  int conversion_timeout_seconds = config::kConversionTimeoutSeconds;
  // The journal's size at which it is folded into recovery.json; 0: half the
  // recovery file's size, at least 64 KiB (tests fold sooner).
  std::uintmax_t recovery_fold_bytes = 0;
  // Made on first use and shared by copies of the context; a fresh context (as a
  // new start of the program has) knows nothing of the files yet.
  mutable std::shared_ptr<RecoveryState> recovery;
};

// The context of a running program: its XDG paths, /etc/machine-id (the fallback
// identifier when unreadable) and the host's log writer.
StorageContext make_storage_context(const platform::AppPaths& paths, std::function<void(const std::string&)> host_log);

using Bytes = std::vector<std::uint8_t>;

CommandResult save_recovery(const StorageContext& ctx, const std::string& data);
// Appends what changed since the saved payload whose timestamp is `base` (see
// storage/recovery_journal.h); fails with kRecoveryBaseMismatch when the saved
// payload is another, and the page then saves whole.
CommandResult append_recovery(const StorageContext& ctx, const std::string& base, const std::string& change);
CommandResult load_recovery(const StorageContext& ctx);
CommandResult clear_recovery(const StorageContext& ctx);
// What of the recovery files found at start could not be used and is kept aside
// (or will be, at the first save or clear): [{"reason": "<file>: <why>"}], empty when all is well.
CommandResult recovery_set_aside(const StorageContext& ctx);

inline constexpr const char* kRecoveryBaseMismatch = "Recovery base mismatch";

// At program start: removes the temporary files that a killed run left behind in
// the data folder and on the Desktop.
void remove_stale_temporary_files(const StorageContext& ctx);

CommandResult save_resource(const StorageContext& ctx, const std::string& name, const Bytes& bytes);
// Result: the bytes as json::binary.
CommandResult load_resource(const StorageContext& ctx, const std::string& name);

// Result: the PDF's bytes as json::binary.
CommandResult convert_docx_to_pdf(const StorageContext& ctx, const Bytes& docx);

// Where a delivery's files went and its full seal, for whoever sends them on.
struct ExportedFiles {
  std::filesystem::path dir;
  std::string hash;
};

// Result: the two file names written, as a JSON array of strings. `written`, when
// given, gets the folder and the seal.
CommandResult export_session(const StorageContext& ctx, const std::string& name, const std::string& content,
                             const std::string& text_content, const std::string& diff_log, ExportedFiles* written = nullptr);

}  // namespace tavlio::storage
