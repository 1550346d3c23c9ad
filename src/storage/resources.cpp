// Session resources: one file per resource in <app data>/resources, named by the
// resource name alone.
#include <sys/stat.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "storage/storage.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

// Shared by saving and loading, so a refused name gives the same error text either way.
std::string refused_name_text(const std::string& name) {
  return "Invalid resource name: \"" + name + "\" must be a single file name";
}

}  // namespace

// Both checks come before the directory is created, so a refused call leaves nothing on disk. An
// empty error text means success for each helper, and the first text that isn't empty ends the
// call and becomes its failure.
CommandResult save_resource(const StorageContext& ctx, const std::string& name, const Bytes& bytes) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  if (!is_safe_resource_name(name)) return CommandResult::fail(refused_name_text(name));
  const fs::path dir = ctx.app_data_dir / kResourcesDirName;
  if (auto e = ensure_directory(dir); !e.empty()) return CommandResult::fail(e);

  const fs::path target = dir / name;
  log_host(ctx, "Saving resource " + name + " to " + quoted_path(target));
  // A view over the caller's bytes, not a copy; it stays valid because the write finishes before
  // this function returns.
  std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto e = platform::write_file_atomically(target, content); !e.empty()) return CommandResult::fail(e);
  return nothing();
}

CommandResult load_resource(const StorageContext& ctx, const std::string& name) {
  if (ctx.app_data_dir.empty()) return CommandResult::fail(kNoAppDataDir);
  if (!is_safe_resource_name(name)) return CommandResult::fail(refused_name_text(name));
  const fs::path path = ctx.app_data_dir / kResourcesDirName / name;
  struct stat st {};
  // Only a missing file or a path component that is not a directory counts as not found. Other
  // stat failures, such as denied permission, fall through to the read below, whose own error text
  // is returned.
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return CommandResult::fail("Resource not found");

  std::string content;
  if (auto e = platform::read_whole_file(path, content); !e.empty()) return CommandResult::fail(e);
  return CommandResult::ok(json::binary(Bytes(content.begin(), content.end())));
}

}  // namespace tavlio::storage
