/*
 * Accepts a file as an exam profile once it proves to be a regular file of at most 64 KiB holding
 * a JSON object with a text name; the caller's profile is written only after every check has
 * passed.
 */
#include "check/school_profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/sha256.h"

namespace tavlio::check {
namespace {

constexpr off_t kMaxProfileBytes = 64 * 1024;  // as the program itself accepts

}  // namespace

std::string read_school_profile(const std::filesystem::path& path, SchoolProfile& profile) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once, so fstat can then refuse
  // it by type.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string("kan ikke åpnes: ") + std::strerror(errno);
  struct stat st {};
  std::string bytes, error;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "er ikke en vanlig fil";
  } else if (st.st_size > kMaxProfileBytes) {
    error = "er for stor til å være en eksamensprofil";
  } else {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so it repeats up to the size fstat gave; a file
    // that shrank meanwhile gives 0 and ends as an error.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != bytes.size()) error = "kan ikke leses";
  }
  ::close(fd);
  if (!error.empty()) return error;

  const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object() || !json.contains("name") || !json["name"].is_string())
    return "er ikke en eksamensprofil (JSON-objekt med «name»)";
  platform::Sha256 sha;
  sha.update(bytes);
  profile.digest = sha.hex_digest();
  profile.name = json["name"].get<std::string>();
  return {};
}

}  // namespace tavlio::check
