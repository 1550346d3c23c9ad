/*
 * Works out the program's directories from variables reached through a lookup function. Home is
 * settled first because the fallbacks for data, cache and configuration are built on it; the
 * configuration directory then leads to the file that names the desktop. No directory is created
 * or checked for existence here.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>

namespace tavlio::platform {
namespace fs = std::filesystem;

namespace {

fs::path env_dir_or(const EnvLookup& env, const std::string& name, const fs::path& fallback) {
  std::string value = env(name);
  // XDG says relative values are invalid and must be ignored.
  if (value.empty() || value.front() != '/') return fallback;
  return value;
}

// Reads XDG_DESKTOP_DIR="$HOME/Skrivebord" from user-dirs.dirs; empty when absent.
fs::path desktop_from_user_dirs(const fs::path& config_home, const fs::path& home) {
  std::ifstream in(config_home / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DESKTOP_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // For "$HOME/Skrivebord" the rest is "/Skrivebord"; its leading slash must go, since joining
    // an absolute path would replace `home` instead of extending it.
    if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return value;
    // The first line with the key decides: an unusable value ends the search, and the caller falls
    // back to Desktop.
    return {};
  }
  return {};
}

}  // namespace

AppPaths resolve_app_paths(const std::string& bundle_id, const EnvLookup& env) {
  AppPaths p;
  p.home = env("HOME");
  if (p.home.empty()) p.home = "/";
  p.app_data = env_dir_or(env, "XDG_DATA_HOME", p.home / ".local/share") / bundle_id;
  p.cache = env_dir_or(env, "XDG_CACHE_HOME", p.home / ".cache") / bundle_id;
  fs::path config_home = env_dir_or(env, "XDG_CONFIG_HOME", p.home / ".config");
  p.desktop = desktop_from_user_dirs(config_home, p.home);
  if (p.desktop.empty()) p.desktop = p.home / "Desktop";
  return p;
}

AppPaths resolve_app_paths(const std::string& bundle_id) {
  return resolve_app_paths(bundle_id, [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  });
}

}  // namespace tavlio::platform
