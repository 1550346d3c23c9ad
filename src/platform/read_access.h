#pragma once
// Which files the page may read through the shell's file reader: anything below the
// program's own directories, plus exactly the files the student picked in the
// open-file dialog. Paths are compared after resolving links and "..".
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "result.h"

namespace tavlio::platform {

class ReadAccess {
 public:
  void allow_directory(const std::filesystem::path& dir);
  void allow_file(const std::filesystem::path& file);
  bool allows(const std::filesystem::path& path) const;
  // Whether the student picked exactly this file (not merely one below a program directory).
  bool was_picked(const std::filesystem::path& path) const;

  // Reads a permitted file whole; an error text for anything else, and nothing is read.
  Result<std::string> read(const std::string& path) const;

 private:
  std::vector<std::filesystem::path> dirs_;
  std::set<std::filesystem::path> files_;
};

}  // namespace tavlio::platform
