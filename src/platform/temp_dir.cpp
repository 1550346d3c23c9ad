/*
 * Creates a uniquely named directory and remembers its path, which the destructor then deletes;
 * until creation succeeds the path is empty and nothing is deleted.
 */
#include "platform/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavlio::platform {
namespace fs = std::filesystem;

fs::path system_temp_dir() {
  const char* env = std::getenv("TMPDIR");
  std::error_code ec;
  if (env && *env == '/' && fs::is_directory(env, ec)) return env;
  return "/tmp";
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error from the
  // destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::create(const std::string& prefix) {
  std::string pattern = (system_temp_dir() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    return "could not create a temporary directory " + pattern + ": " + std::strerror(errno);
  path_ = pattern;
  return {};
}

}  // namespace tavlio::platform
