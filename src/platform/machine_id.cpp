/*
 * Trims only the first line, so a carriage return left by getline goes too; when that line is all
 * white space the result is empty, even if later lines hold text.
 */
#include "platform/machine_id.h"

#include <fstream>

namespace tavlio::platform {

std::string read_machine_id(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const char* space = " \t\r\n";
  std::size_t first = line.find_first_not_of(space);
  if (first == std::string::npos) return {};
  std::size_t last = line.find_last_not_of(space);
  return line.substr(first, last - first + 1);
}

}  // namespace tavlio::platform
