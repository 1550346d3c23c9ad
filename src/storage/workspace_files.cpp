/*
 * Maps a requested address to a stored file and copies picked files into the same resources
 * directory. Both paths apply the same name check before building a path, so a name that can be
 * stored can also be requested. The lookup does not touch the disk, so a returned path may name a
 * file that does not exist.
 */
#include "storage/workspace_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes decoded; nothing for a broken escape.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
    // passes and gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<fs::path> workspace_file_for(const fs::path& app_data_dir, std::string_view url_path) {
  if (app_data_dir.empty() || url_path.substr(0, kWorkspaceUrlPath.size()) != kWorkspaceUrlPath) return std::nullopt;
  auto name = percent_decoded(url_path.substr(kWorkspaceUrlPath.size()));
  // The check must run on the decoded name, since "%2F" only becomes a slash after decoding.
  if (!name || !is_safe_resource_name(*name)) return std::nullopt;
  return app_data_dir / kResourcesDirName / *name;
}

std::string copy_into_workspace(const StorageContext& ctx, const fs::path& source, const std::string& name) {
  if (ctx.app_data_dir.empty()) return kNoAppDataDir;
  if (!is_safe_resource_name(name)) return "Invalid resource name: \"" + name + "\" must be a single file name";
  const fs::path dir = ctx.app_data_dir / kResourcesDirName;
  if (auto e = ensure_directory(dir); !e.empty()) return e;

  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return platform::system_error_text("could not open", source, errno);
  log_host(ctx, "Saving resource " + name + " to " + quoted_path(dir / name));
  platform::AtomicFile out;
  std::string error = out.open(dir);
  std::vector<char> buffer(1 << 20);
  while (error.empty()) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    // A signal interrupted the read before any bytes arrived, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = platform::system_error_text("could not read", source, errno);
    // Zero is the end of the file and leaves the error empty; a negative count has just set it.
    if (n <= 0) break;
    error = out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(in);
  // Committing after an error would put a partial copy in place of the stored file.
  if (error.empty()) error = out.commit(name);
  return error;
}

}  // namespace tavlio::storage
