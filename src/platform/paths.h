#pragma once
// Where the program keeps its files, following the XDG base directories.
#include <filesystem>
#include <functional>
#include <string>

namespace tavlio::platform {

struct AppPaths {
  std::filesystem::path home;
  std::filesystem::path app_data;  // $XDG_DATA_HOME/<bundle id>: recovery.json, resources/
  std::filesystem::path cache;     // $XDG_CACHE_HOME/<bundle id>: converter profile
  std::filesystem::path desktop;   // XDG_DESKTOP_DIR from user-dirs.dirs, else $HOME/Desktop
};

// Looks a variable up; std::getenv in the program, a table in tests.
using EnvLookup = std::function<std::string(const std::string& name)>;

AppPaths resolve_app_paths(const std::string& bundle_id, const EnvLookup& env);
AppPaths resolve_app_paths(const std::string& bundle_id);  // from the process environment

}  // namespace tavlio::platform
