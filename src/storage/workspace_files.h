#pragma once
// The session's stored files as the page reaches them without carrying their
// bytes: the page names a stored file by the address
// app://main/workspace/<name>, which the host serves as a stream from
// <app data>/resources/<name>; and a file the student picked is stored by
// copying it there, on the host, in pieces. Neither the command bridge nor the
// page ever holds the whole file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/storage.h"

namespace tavlio::storage {

inline constexpr std::string_view kWorkspaceUrlPath = "/workspace/";

// The stored file that an address path (as requested, percent-encoded) names,
// or nothing. Only a single resource name directly below the resources
// directory is ever answered; what the address holds cannot reach any other path.
std::optional<std::filesystem::path> workspace_file_for(const std::filesystem::path& app_data_dir, std::string_view url_path);

// Copies the file `source` into the resources directory as `name`, replacing a
// stored file of that name whole (atomically). Empty text on success, else the
// failure's description; on failure nothing of `name` has changed.
std::string copy_into_workspace(const StorageContext& ctx, const std::filesystem::path& source, const std::string& name);

}  // namespace tavlio::storage
