/*
 * Finds files in one packed blob and unpacks them on request. `parse` reads the index at the front
 * and keeps a view of the data behind it, so nothing is decompressed until a file is asked for.
 * `serve` turns a request path into keys to try, `read` unpacks the one that is found, and the
 * extension decides its content type.
 */
#include "platform/asset_table.h"

#include <brotli/decode.h>

#include <cstring>

namespace tavlio::platform {
namespace {

// memcpy because fields follow keys of any length and may be unaligned. On false, `in` is left as
// it was.
template <typename T>
bool take(std::string_view& in, T& out) {
  if (in.size() < sizeof(T)) return false;
  std::memcpy(&out, in.data(), sizeof(T));
  in.remove_prefix(sizeof(T));
  return true;
}

}  // namespace

std::optional<AssetTable> AssetTable::parse(std::string_view blob) {
  AssetTable table;
  // A blob under four bytes fails here too, so the substr below cannot throw.
  if (blob.substr(0, 4) != "TVA1") return std::nullopt;
  std::string_view in = blob.substr(4);
  uint32_t count;
  if (!take(in, count)) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key_len;
    if (!take(in, key_len) || in.size() < key_len) return std::nullopt;
    std::string key(in.substr(0, key_len));
    in.remove_prefix(key_len);
    Slot slot;
    if (!take(in, slot.offset) || !take(in, slot.packed_size) || !take(in, slot.size)) return std::nullopt;
    table.index_.emplace(std::move(key), slot);
  }
  // Slot offsets count from the end of the index, so they can only be checked once every entry has
  // been read.
  table.data_ = in;
  for (const auto& [key, slot] : table.index_)
    if (slot.offset + slot.packed_size > in.size()) return std::nullopt;
  return table;
}

std::optional<std::string> AssetTable::read(const std::string& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  const Slot& s = it->second;
  std::string out(s.size, '\0');
  // Goes in as the room available and comes back as the bytes written, which must match the
  // recorded size.
  size_t out_size = s.size;
  auto rc = BrotliDecoderDecompress(s.packed_size, reinterpret_cast<const uint8_t*>(data_.data() + s.offset), &out_size,
                                    reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != s.size) return std::nullopt;
  return out;
}

std::optional<Asset> AssetTable::serve(std::string_view request_path) const {
  std::string p(request_path);
  if (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) p = "index.html";
  // "/exam" tries "/exam", "/exam.html", "/exam/index.html", then "/index.html". The type follows
  // the candidate found, so "/exam" served from exam.html goes out as HTML.
  for (const std::string& candidate : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    if (auto bytes = read("/" + candidate)) return Asset{std::move(*bytes), content_type_for(candidate)};
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
      {".bcmap", "application/octet-stream"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
  };
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace tavlio::platform
