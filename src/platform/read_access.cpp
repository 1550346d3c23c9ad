/*
 * Keeps resolved directories and resolved single files, and resolves each path it is asked about
 * the same way before comparing. A path that cannot be resolved is neither added nor allowed.
 * Reading goes through the same check as the plain question, then accepts regular files only.
 */
#include "platform/read_access.h"

#include <fstream>
#include <sstream>

namespace tavlio::platform {
namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& p) {
  std::error_code ec;
  // Unlike canonical, weakly_canonical accepts a path whose last parts do not exist.
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? fs::path() : r;
}

bool is_within(const fs::path& path, const fs::path& dir) {
  auto d = dir.begin(), p = path.begin();
  for (; d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // trailing separator
    // Whole components are compared, not characters: "/a/bc" is not within "/a/b", because "bc"
    // differs from "b".
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

}  // namespace

void ReadAccess::allow_directory(const fs::path& dir) {
  fs::path r = resolved(dir);
  if (!r.empty()) dirs_.push_back(r);
}

void ReadAccess::allow_file(const fs::path& file) {
  fs::path r = resolved(file);
  if (!r.empty()) files_.insert(r);
}

bool ReadAccess::allows(const fs::path& path) const {
  if (path.empty() || !path.is_absolute()) return false;
  fs::path r = resolved(path);
  if (r.empty()) return false;
  if (files_.count(r)) return true;
  for (const fs::path& dir : dirs_)
    if (is_within(r, dir)) return true;
  return false;
}

bool ReadAccess::was_picked(const fs::path& path) const {
  if (path.empty() || !path.is_absolute()) return false;
  fs::path r = resolved(path);
  return !r.empty() && files_.count(r) > 0;
}

Result<std::string> ReadAccess::read(const std::string& path) const {
  // A NUL byte would end the name early in system calls, so the file opened could differ from the
  // one checked.
  if (path.find('\0') != std::string::npos || !allows(path))
    return Result<std::string>::fail("Reading " + path + " is not allowed: only files picked in the open dialog can be read");
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return Result<std::string>::fail("Not a file: " + path);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return Result<std::string>::fail("Could not read " + path);
  return Result<std::string>::ok(bytes.str());
}

}  // namespace tavlio::platform
