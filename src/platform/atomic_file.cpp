/*
 * Writes files by way of a temporary neighbour and a rename, and reads them back whole. An
 * AtomicFile goes through `open`, any number of `write` calls and one `commit`; `fd_` and
 * `temp_path_` record what is still to be cleaned up, and `discard`, which the destructor also
 * runs, acts on just those two. `write_file_atomically` runs the sequence in one call, and
 * `remove_stale_temporary_files` clears what a killed process could not.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tavlio::platform {
namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  // One generator per thread, so concurrent callers share no state and need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  // The -1 leaves out the string's terminating zero, which must not end up in a file name.
  for (int i = 0; i < 10; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

std::string sync_directory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system_error_text("could not open directory", dir, errno);
  int rc = ::fsync(fd);
  // Saved at once, because close may change errno.
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a directory; the rename is still done.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return system_error_text("could not flush directory", dir, err);
  return {};
}

}  // namespace

std::string system_error_text(const std::string& what, const fs::path& path, int error_number) {
  return what + " " + path.string() + ": " + std::strerror(error_number);
}

AtomicFile::~AtomicFile() { discard(); }

std::string AtomicFile::open(const fs::path& dir) {
  // Reusing the object drops an earlier uncommitted file first.
  discard();
  dir_ = dir;
  for (int attempt = 0; attempt < 20; ++attempt) {
    fs::path candidate = dir / (".tavlio-" + random_suffix() + ".tmp");
    // 0666 lets the umask decide, as for any file the user creates.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_path_ = candidate;
      return {};
    }
    // O_EXCL refuses a name already in use, and only that is worth another random name; a missing
    // directory or denied permission would fail again.
    if (errno != EEXIST) return system_error_text("could not create a file in", dir, errno);
  }
  return system_error_text("could not create a file in", dir, EEXIST);
}

std::string AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return "file is not open";
  // write may take only part of the bytes, so the loop goes on with the rest. An empty input
  // succeeds without a call.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text("could not write", temp_path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string AtomicFile::commit(const std::string& file_name) {
  if (fd_ < 0) return "file is not open";
  // The content must be on disk before the rename, or a power cut could leave the new name on an
  // incomplete file.
  if (::fsync(fd_) != 0) return system_error_text("could not flush", temp_path_, errno);
  int rc = ::close(fd_);
  // Cleared even when close fails, so `discard` does not close the descriptor again. `temp_path_`
  // stays set until the rename succeeds, so every failure before that still gets the file removed.
  fd_ = -1;
  if (rc != 0) return system_error_text("could not close", temp_path_, errno);
  fs::path target = dir_ / file_name;
  if (::rename(temp_path_.c_str(), target.c_str()) != 0) return system_error_text("could not write", target, errno);
  temp_path_.clear();
  // An error from here comes after the rename: the target already has the new content.
  return sync_directory(dir_);
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

std::string write_file_atomically(const fs::path& target, std::string_view bytes) {
  AtomicFile file;
  fs::path dir = target.parent_path();
  // A bare name such as "notes.txt" has no parent path; the temporary file then goes in the
  // current directory.
  if (dir.empty()) dir = ".";
  // On an early return the destructor of `file` removes the temporary file.
  if (auto e = file.open(dir); !e.empty()) return e;
  if (auto e = file.write(bytes); !e.empty()) return e;
  return file.commit(target.filename().string());
}

// Goes by name alone, so call it while no AtomicFile has an uncommitted file in `dir`.
void remove_stale_temporary_files(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".tavlio-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

std::string read_whole_file(const fs::path& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_error_text("could not open", path, errno);
  out.clear();
  struct stat st {};
  // The size is only a hint to save reallocations; the loop reads to the end of the file, even if
  // it grew or reports size 0.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return system_error_text("could not read", path, err);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {};
}

}  // namespace tavlio::platform
