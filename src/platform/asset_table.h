#pragma once
// The UI document's files, packed at build time (tools/pack-assets) and embedded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavlio::platform {

struct Asset {
  std::string bytes;
  std::string content_type;
};

class AssetTable {
 public:
  // Reads the index of a packed blob; the blob must outlive the table.
  static std::optional<AssetTable> parse(std::string_view blob);

  // Serves a request path with the document's fallbacks: "" and "/" give
  // index.html; a missing path tries ".html", "/index.html", then index.html.
  std::optional<Asset> serve(std::string_view request_path) const;

  // The decompressed file under exactly this key ("/index.html"), if present.
  std::optional<std::string> read(const std::string& key) const;

  std::size_t size() const { return index_.size(); }

 private:
  struct Slot {
    uint64_t offset, packed_size, size;
  };
  std::string_view data_;
  std::unordered_map<std::string, Slot> index_;
};

std::string content_type_for(std::string_view path);

}  // namespace tavlio::platform
