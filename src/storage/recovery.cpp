// The signed recovery file: recovery.json in the app data directory, holding
// {"payload":<the UI's text>,"signature":<64 hex digits>} in that order.
#include <sys/stat.h>

#include <openssl/crypto.h>

#include <system_error>

#include "config.h"
#include "platform/atomic_file.h"
#include "platform/sha256.h"
#include "storage/json_text.h"
#include "storage/storage.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRecoveryFileName = "recovery.json";

// Plain SHA-256 over payload, machine identifier and salt, fed one after the
// other so a large payload is never copied.
std::string recovery_signature(const StorageContext& ctx, std::string_view payload) {
  platform::Sha256 sha;
  sha.update(payload);
  sha.update(machine_identifier(ctx));
  sha.update(config::kRecoverySalt);
  return sha.hex_digest();
}

bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

CommandResult save_recovery(const StorageContext& ctx, const std::string& data) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  // The file must read back exactly; text that is not UTF-8 could not.
  if (!is_valid_utf8(data)) return CommandResult::fail("Recovery data is not valid UTF-8 text");
  if (auto e = ensure_directory(ctx.app_data_dir); !e.empty()) return CommandResult::fail(e);

  std::string file;
  file.reserve(data.size() + data.size() / 8 + 100);
  file += "{\"payload\":";
  append_json_string(file, data);
  file += ",\"signature\":\"";
  file += recovery_signature(ctx, data);
  file += "\"}";
  if (auto e = platform::write_file_atomically(ctx.app_data_dir / kRecoveryFileName, file); !e.empty())
    return CommandResult::fail(e);
  return nothing();
}

CommandResult load_recovery(const StorageContext& ctx) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  const fs::path path = ctx.app_data_dir / kRecoveryFileName;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return CommandResult::fail("No recovery file");

  std::string text;
  if (auto e = platform::read_whole_file(path, text); !e.empty()) return CommandResult::fail(e);
  json file;
  try {
    file = json::parse(text);
  } catch (const json::exception& e) {
    return CommandResult::fail(e.what());
  }
  text.clear();
  text.shrink_to_fit();

  if (!file.is_object() || !file.contains("signature") || !file["signature"].is_string())
    return CommandResult::fail("Invalid signature format");
  if (!file.contains("payload") || !file["payload"].is_string()) return CommandResult::fail("Invalid payload format");

  std::string& payload = file["payload"].get_ref<std::string&>();
  if (!same_text(recovery_signature(ctx, payload), file["signature"].get_ref<const std::string&>())) {
    log_host(ctx, "Tamper detection: Recovery file signature mismatch!");
    return CommandResult::fail("TAMPERED");
  }
  return CommandResult::ok(std::move(payload));
}

CommandResult clear_recovery(const StorageContext& ctx) {
  if (ctx.app_data_dir.empty()) return nothing();
  log_host(ctx, "Clearing recovery data");
  std::error_code ec;
  fs::remove(ctx.app_data_dir / kRecoveryFileName, ec);
  fs::remove_all(ctx.app_data_dir / kResourcesDirName, ec);
  platform::remove_stale_temporary_files(ctx.app_data_dir);
  return nothing();
}

}  // namespace tavlio::storage
