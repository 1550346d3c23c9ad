#pragma once
// The exam room: the school's exam profile (which aids an exam allows), read from a
// file the school installs read-only, and the end time the teacher sets, kept beside
// the recovery file so that it survives a crash.
#include <filesystem>
#include <string>

#include "storage/storage.h"

namespace tavlio::storage {

// Result: null when no profile is installed; else the profile's members as the
// file gives them plus "digest", the SHA-256 of the file's bytes. An unreadable or
// invalid file is an error in Norwegian, for the preparation screen.
CommandResult load_exam_profile(const std::filesystem::path& path);

// The end time as "HH:MM"; an empty text removes it.
CommandResult save_end_time(const StorageContext& ctx, const std::string& end_time);
// Result: the end time, or null when none is set.
CommandResult load_end_time(const StorageContext& ctx);

}  // namespace tavlio::storage
