/*
 * Gives the storage commands their shared context, name check, directory creation, logging and
 * text helpers, which keep no state of their own.
 */
#include "storage/storage_common.h"

#include <cctype>
#include <system_error>

#include "config.h"
#include "platform/machine_id.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

const std::string& machine_identifier(const StorageContext& ctx) {
  return ctx.machine_id.empty() ? config::kFallbackMachineId : ctx.machine_id;
}

void log_host(const StorageContext& ctx, const std::string& line) {
  if (ctx.host_log) ctx.host_log(line);
}

std::string ensure_directory(const fs::path& dir) {
  std::error_code ec;
  // An existing directory is no error but makes the call return false, so success is judged by the
  // error code alone.
  fs::create_directories(dir, ec);
  if (ec) return "could not create directory " + dir.string() + ": " + ec.message();
  return {};
}

std::string ascii_lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a byte above 0x7f can
  // be as a plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string quoted_path(const fs::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    // For example, a"b comes out as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

StorageContext make_storage_context(const platform::AppPaths& paths, std::function<void(const std::string&)> host_log) {
  StorageContext ctx;
  ctx.app_data_dir = paths.app_data;
  ctx.cache_dir = paths.cache;
  ctx.desktop_dir = paths.desktop;
  ctx.home_dir = paths.home;
  ctx.machine_id = platform::read_machine_id();
  ctx.host_log = std::move(host_log);
  return ctx;
}

bool is_safe_resource_name(const std::string& name) {
  // A zero byte would end the path early in C calls: "a", zero, "b" would open "a".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace tavlio::storage
