/*
 * Decides from a path's extension, its name or a neighbouring file whether it is one of the
 * program's own deliveries; the file's content is not read.
 */
#include "storage/delivery_files.h"

#include <cctype>
#include <string>
#include <system_error>

#include "storage/seal.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

// Works from the end: the last kShortSealLength characters must be hex digits with "_Oppgave_", in
// that exact case, right before them. Whatever stands in front, even nothing, is accepted.
bool named_as_delivery(const std::string& stem) {
  const std::string tail = "_Oppgave_";
  if (stem.size() < tail.size() + kShortSealLength) return false;
  const std::size_t seal_at = stem.size() - kShortSealLength;
  if (stem.compare(seal_at - tail.size(), tail.size(), tail) != 0) return false;
  for (std::size_t i = seal_at; i < stem.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(stem[i]))) return false;
  return true;
}

}  // namespace

bool is_delivered_file(const fs::path& path) {
  const std::string ext = ascii_lower(path.extension().string());
  if (ext == ".tavlio") return true;
  if (ext != ".docx") return false;
  if (named_as_delivery(path.stem().string())) return true;
  std::error_code ec;
  fs::path record = path;
  record.replace_extension(".tavlio");
  return fs::exists(record, ec);
}

}  // namespace tavlio::storage
