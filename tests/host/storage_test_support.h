#pragma once
// Shared helpers for the storage tests: a private directory tree per test and a
// StorageContext pointing into it that collects the host's log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "storage/storage.h"

namespace tavlio::storage::testing {

namespace fs = std::filesystem;

// The host's line when a recovery file's signature does not match.
inline const std::string kTamperLine = "Tamper detection: Recovery file signature mismatch!";

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Every regular file below `root`, as paths relative to it, sorted.
inline std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

inline fs::path fixture_path(const std::string& name) { return fs::path(TAVLIO_SOURCE_DIR) / "tests/host/fixtures" / name; }

struct StorageSandbox {
  platform::TempDir root;
  StorageContext ctx;
  std::vector<std::string> log;

  explicit StorageSandbox(const std::string& machine_id = "0123456789abcdef0123456789abcdef") {
    if (auto e = root.create("tavlio-test-"); !e.empty()) throw std::runtime_error(e);
    ctx.app_data_dir = root.path() / "data" / "com.tavlio.ostrel";
    ctx.cache_dir = root.path() / "cache" / "com.tavlio.ostrel";
    ctx.home_dir = root.path() / "home";
    ctx.desktop_dir = root.path() / "home" / "Desktop";
    ctx.machine_id = machine_id;
    ctx.host_log = [this](const std::string& line) { log.push_back(line); };
  }
  const fs::path& path() const { return root.path(); }
};

}  // namespace tavlio::storage::testing
