// The display-free pieces under the window shell: the asset table, the file
// reader's access rule, XDG paths and the bridge's wire format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/bridge_codec.h"
#include "platform/asset_table.h"
#include "platform/base64.h"
#include "platform/paths.h"
#include "platform/read_access.h"
#include "platform/temp_dir.h"

namespace tavlio {
namespace {
namespace fs = std::filesystem;

// Reads in binary mode so that bytes can be compared exactly. A file that cannot be opened gives
// an empty string, so a missing asset blob shows up as a table that does not parse.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AssetTable, ServesTheDocumentWithItsFallbacks) {
  std::string blob = slurp(TAVLIO_ASSET_BLOB);
  auto table = platform::AssetTable::parse(blob);
  ASSERT_TRUE(table);
  auto index = table->read("/index.html");
  ASSERT_TRUE(index);
  // Compares with the source file, so the blob must carry the stylesheet byte for byte.
  EXPECT_EQ(slurp(fs::path(TAVLIO_SOURCE_DIR) / "ui/styles.css"), table->read("/styles.css").value());

  struct Case {
    const char* path;
    // The key whose bytes must be served. A path without an entry gets the index page, and the
    // type follows what is served: the missing .js file comes back as text/html.
    const char* expected_key;
    const char* type_prefix;
  };
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/styles.css", "/styles.css", "text/css"},
      {"/main.js", "/main.js", "text/javascript"},
      {"/assets/pdfjs/pdf.worker.min.mjs", "/assets/pdfjs/pdf.worker.min.mjs", "text/javascript"},
  };
  for (const Case& c : cases) {
    auto asset = table->serve(c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->bytes, table->read(c.expected_key).value()) << c.path;
    // Only the start of the type is compared, so a suffix such as a charset is allowed.
    EXPECT_EQ(asset->content_type.rfind(c.type_prefix, 0), 0u) << c.path << " " << asset->content_type;
  }
}

TEST(AssetTable, RefusesADamagedBlob) {
  EXPECT_FALSE(platform::AssetTable::parse(""));
  EXPECT_FALSE(platform::AssetTable::parse("XXXX\x01\x00\x00\x00"));
  std::string blob = slurp(TAVLIO_ASSET_BLOB);
  // Half of a good blob still begins correctly, so the refusal has to come from noticing that the
  // data ends too early.
  EXPECT_FALSE(platform::AssetTable::parse(std::string_view(blob).substr(0, blob.size() / 2)));
}

TEST(ReadAccess, OnlyOwnDirectoriesAndPickedFiles) {
  platform::TempDir tmp;
  ASSERT_EQ(tmp.create("tavlio-test-"), "");
  fs::create_directories(tmp.path() / "own/sub");
  fs::create_directories(tmp.path() / "elsewhere");
  std::ofstream(tmp.path() / "own/sub/a.pdf") << "A";
  std::ofstream(tmp.path() / "elsewhere/picked.pdf") << "P";
  std::ofstream(tmp.path() / "elsewhere/other.pdf") << "O";
  std::ofstream(tmp.path() / "ownership.txt") << "X";  // shares a prefix with "own"
  // The link lies in the permitted directory but its target does not, so access must be decided on
  // the resolved path.
  fs::create_symlink(tmp.path() / "elsewhere/other.pdf", tmp.path() / "own/link.pdf");

  platform::ReadAccess access;
  access.allow_directory(tmp.path() / "own");
  access.allow_file(tmp.path() / "elsewhere/picked.pdf");

  EXPECT_EQ(access.read((tmp.path() / "own/sub/a.pdf").string()).value(), "A");
  EXPECT_EQ(access.read((tmp.path() / "elsewhere/picked.pdf").string()).value(), "P");
  // Covers a neighbour of the picked file, a way out through "..", the link, a name that merely
  // begins like the directory, a system file and a relative path.
  for (const fs::path& refused :
       {tmp.path() / "elsewhere/other.pdf", tmp.path() / "own/../elsewhere/other.pdf", tmp.path() / "own/link.pdf",
        tmp.path() / "ownership.txt", fs::path("/etc/passwd"), fs::path("own/sub/a.pdf")}) {
    auto r = access.read(refused.string());
    EXPECT_FALSE(r) << refused;
  }
}

TEST(Paths, FollowXdgAndTheUsersDesktop) {
  platform::TempDir tmp;
  ASSERT_EQ(tmp.create("tavlio-test-"), "");
  fs::create_directories(tmp.path() / "cfg");
  // The desktop entry needs its quotes removed and $HOME replaced, which gives
  // /home/elev/Skrivebord. The line before it must be skipped.
  std::ofstream(tmp.path() / "cfg/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n";
  std::map<std::string, std::string> env = {{"HOME", "/home/elev"},
                                            {"XDG_DATA_HOME", "/data"},
                                            {"XDG_CACHE_HOME", "relative/ignored"},
                                            {"XDG_CONFIG_HOME", (tmp.path() / "cfg").string()}};
  // Looking up a missing name with env[k] inserts an empty string, so an unset variable reaches
  // the function as empty text. The relative XDG_CACHE_HOME is passed over as well, and the cache
  // falls back to .cache under HOME.
  auto p = platform::resolve_app_paths("com.tavlio.ostrel", [&](const std::string& k) { return env[k]; });
  EXPECT_EQ(p.app_data, "/data/com.tavlio.ostrel");
  EXPECT_EQ(p.cache, "/home/elev/.cache/com.tavlio.ostrel");
  EXPECT_EQ(p.desktop, "/home/elev/Skrivebord");

  // Without XDG_CONFIG_HOME the user-dirs.dirs written above is no longer found, so the desktop
  // becomes the plain Desktop directory under HOME.
  env.erase("XDG_CONFIG_HOME");
  env.erase("XDG_DATA_HOME");
  p = platform::resolve_app_paths("com.tavlio.ostrel", [&](const std::string& k) { return env[k]; });
  EXPECT_EQ(p.app_data, "/home/elev/.local/share/com.tavlio.ostrel");
  EXPECT_EQ(p.desktop, "/home/elev/Desktop");
}

TEST(BridgeCodec, BytesTravelAsBase64AndMalformedRequestsAreRefused) {
  json value = json::binary(std::vector<std::uint8_t>{0, 1, 254, 255});
  // The first three bytes give "AAH+"; the single byte left over gives "/w" and two padding signs.
  EXPECT_EQ(encode_bridge_value(value), R"({"$b64":"AAH+/w=="})");
  EXPECT_EQ(encode_bridge_value(json{"a", nullptr}), R"(["a",null])");
  EXPECT_EQ(encode_bridge_value(nullptr), "null");

  // In turn: no text, JSON that is cut off, JSON that is not an object, an object without a
  // service, and a service that is not text.
  for (const char* bad : {"", "{", "[]", R"({"payload":1})", R"({"service":5})"}) {
    EXPECT_FALSE(parse_bridge_request(bad)) << bad;
  }
  auto ok = parse_bridge_request(R"({"service":"invoke","payload":{"cmd":"exit_app"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value().service, "invoke");
  EXPECT_EQ(ok.value().payload["cmd"], "exit_app");
}

TEST(Base64, RoundTripsAndRejectsNonsense) {
  // Lengths 0 to 4 go through each possible remainder modulo 3, and so through no, one and two
  // padding signs. The last text holds a NUL and a high byte, hence its explicit length.
  for (const std::string& text : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
    auto encoded = platform::base64_encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto decoded = platform::base64_decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), text);
  }
  // One character carries 6 bits, too few for a byte, so "A" and "A===" fail. The others have
  // padding in the wrong place, padding without data, or a character outside the alphabet.
  for (const char* bad : {"A", "AB=C", "====", "A===", "AB!D", "AB==CD=="}) EXPECT_FALSE(platform::base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace tavlio
