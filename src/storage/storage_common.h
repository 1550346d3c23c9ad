#pragma once
// Small helpers shared by the storage commands.
#include <filesystem>
#include <string>

#include "storage/storage.h"

namespace tavlio::storage {

inline constexpr const char* kNoAppDataDir = "The app data directory could not be resolved";
inline constexpr const char* kResourcesDirName = "resources";

// The machine identifier of the context, or the fallback identifier without one.
const std::string& machine_identifier(const StorageContext& ctx);

// Writes one host line, when the context has somewhere to write it.
void log_host(const StorageContext& ctx, const std::string& line);

// Creates `dir` with any missing parents; empty text on success, else the failure.
std::string ensure_directory(const std::filesystem::path& dir);

// A name must be one plain file-name component, so it can never reach a file
// outside the resources directory.
bool is_safe_resource_name(const std::string& name);

// `s` with the ASCII letters in lower case (URL schemes, hosts, file extensions).
std::string ascii_lower(std::string s);

// A path in quoted form: "...", with '"' and '\' escaped.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace tavlio::storage
