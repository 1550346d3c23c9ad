#pragma once
// The school's exam profile as the teacher gives it to the checker: its digest
// (SHA-256 of the file's bytes, as the program records it) and its name.
#include <filesystem>
#include <string>

namespace tavlio::check {

struct SchoolProfile {
  std::string digest, name;
};

// Empty text, or the reason in Norwegian why the file is not a profile. Only a
// regular file is read, so a pipe or device never holds the check up.
std::string read_school_profile(const std::filesystem::path& path, SchoolProfile& profile);

}  // namespace tavlio::check
