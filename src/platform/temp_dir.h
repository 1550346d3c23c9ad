#pragma once
// A private directory in the system's temporary directory, removed with all its
// content when the object goes.
#include <filesystem>
#include <string>

namespace tavlio::platform {

class TempDir {
 public:
  TempDir() = default;
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Creates "<tmp>/<prefix>XXXXXX" (mode 0700). Empty text on success, else the failure.
  std::string create(const std::string& prefix);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// $TMPDIR when it names a directory, else /tmp.
std::filesystem::path system_temp_dir();

}  // namespace tavlio::platform
