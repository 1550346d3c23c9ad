// Packs the UI document's files into one blob that the program embeds:
//   "TVA1" u32:count, then per file u32:key_len key u64:offset u64:packed_size u64:size,
//   then every file's Brotli stream. Offsets count from the start of the data area.
// Usage: pack_assets OUT UI_DIR [--add /key=path]... [--define NAME=VALUE]...
// A define replaces "@NAME@" in .html files (build-time settings such as addresses).
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One packed file: `packed` is its Brotli stream, `size` its length before compression.
struct Entry {
  std::string key;
  std::string packed;
  uint64_t size;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& data) {
  size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
  // Brotli returns 0 when the bound does not fit in size_t, so a guess takes its place.
  if (out_size == 0) out_size = data.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  // The call took out_size as the buffer's capacity and left the real length in it, so the unused
  // tail is cut off here.
  out.resize(out_size);
  return out;
}

// Appends the value's bytes in the byte order of the machine that runs the packer. Callers name T
// explicitly because it fixes the width of the field.
template <typename T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

// Exit status is 2 for too few arguments, 1 for any failure while packing and 0 on success.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: pack_assets OUT UI_DIR [--add /key=path]... [--define NAME=VALUE]...\n";
    return 2;
  }
  try {
    std::vector<std::pair<std::string, fs::path>> files;
    std::vector<std::pair<std::string, std::string>> defines;
    fs::path ui_dir = argv[2];
    for (const auto& e : fs::recursive_directory_iterator(ui_dir)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      if (name.starts_with(".")) continue;
      files.emplace_back("/" + fs::relative(e.path(), ui_dir).generic_string(), e.path());
    }
    for (int i = 3; i + 1 < argc; i += 2) {
      std::string opt = argv[i], arg = argv[i + 1];
      // Only the first '=' splits, so a value may contain more: URL=x?a=b gives the token @URL@
      // and the value x?a=b. An --add key is used as given and must bring its own leading slash.
      auto eq = arg.find('=');
      if (eq == std::string::npos) throw std::runtime_error("expected KEY=VALUE: " + arg);
      if (opt == "--add") files.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
      else if (opt == "--define") defines.emplace_back("@" + arg.substr(0, eq) + "@", arg.substr(eq + 1));
      else throw std::runtime_error("unknown option " + opt);
    }
    // Directory iteration has no fixed order; sorting makes the blob independent of it.
    std::sort(files.begin(), files.end());

    std::vector<Entry> entries;
    for (const auto& [key, path] : files) {
      std::string data = read_file(path);
      if (key.ends_with(".html")) {
        for (const auto& [token, value] : defines)
          for (size_t at; (at = data.find(token)) != std::string::npos;) data.replace(at, token.size(), value);
      }
      // The size is taken after the defines are filled in, so it matches what decompression
      // yields.
      entries.push_back({key, compress(data), data.size()});
    }

    std::string header = "TVA1";
    put<uint32_t>(header, static_cast<uint32_t>(entries.size()));
    // Running sum of the packed sizes: streams of 100 and 40 bytes get offsets 0 and 100. The data
    // must be written in this same order.
    uint64_t offset = 0;
    for (const Entry& e : entries) {
      put<uint32_t>(header, static_cast<uint32_t>(e.key.size()));
      header += e.key;
      put<uint64_t>(header, offset);
      put<uint64_t>(header, e.packed.size());
      put<uint64_t>(header, e.size);
      offset += e.packed.size();
    }
    fs::path out_path = argv[1];
    // The temporary file sits beside the output, so the rename stays on one file system and
    // replaces the old blob in one step.
    fs::path tmp = out_path.string() + ".tmp";
    {
      // The enclosing block closes the stream, and so flushes it, before the rename.
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << header;
      for (const Entry& e : entries) out << e.packed;
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, out_path);
  } catch (const std::exception& e) {
    std::cerr << "pack_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
