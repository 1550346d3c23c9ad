#pragma once
// Files replaced whole and safely: the new content goes to a temporary file in the
// target's directory, is flushed to disk and then renamed over the target, so a
// crash or power cut leaves either the old file or the new one, never a mix.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlio::platform {

// Every function answers an empty text on success and the failure's description
// otherwise.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted temporary file is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file in `dir` (which must exist).
  std::string open(const std::filesystem::path& dir);
  std::string write(std::string_view bytes);
  // Flushes, closes and renames the temporary file to `dir / file_name`, then
  // flushes the directory so the rename itself survives a power cut.
  std::string commit(const std::string& file_name);
  // Removes the temporary file without touching any target.
  void discard();

 private:
  int fd_ = -1;
  std::filesystem::path dir_;
  std::filesystem::path temp_path_;
};

// The whole job in one call: `target` gets exactly `bytes`.
std::string write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// "<what> <path>: <system message>" for the current errno.
std::string system_error_text(const std::string& what, const std::filesystem::path& path, int error_number);

// Removes temporary files that a killed process left in `dir`; failures are ignored.
void remove_stale_temporary_files(const std::filesystem::path& dir);

// Reads a whole file; empty error text on success.
std::string read_whole_file(const std::filesystem::path& path, std::string& out);

}  // namespace tavlio::platform
