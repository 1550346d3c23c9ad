/*
 * Exports a session into a temporary sandbox and checks the two files it yields, a sealed JSON
 * record and a Word document. The tests work out the seal themselves as a SHA-256 over a constant,
 * the content and the expanded log, and its first 12 hex digits must appear in both file names.
 * The document is read back both as raw XML from the zip package and as text through LibreOffice.
 * Other cases cover file names, the choice of directory, repeated exports and logs that must leave
 * nothing behind.
 */
#include <openssl/sha.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <regex>

#include "config.h"
#include "core/host.h"
#include "platform/child_process.h"
#include "storage/docx_writer.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::files_below;
using testing::fixture_path;
using testing::read_file;
using testing::StorageSandbox;
using testing::write_file;

// The width has to be set again for each byte because it lasts for one output only; with it 0x0A
// gives "0a" and the result always has 64 digits. The cast to int makes the stream print a number
// instead of a character.
std::string sha256_hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::ostringstream hex;
  for (unsigned char b : digest) hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(b);
  return hex.str();
}

// Uses local time, as the date line in the document is expected to do.
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

// Gives an empty string when the archive does not open, the part is missing or the read falls
// short, so a caller's search for expected XML then fails. ZIP_CHECKCONS makes opening stricter,
// refusing a package whose zip structures disagree with each other.
std::string unzip_part(const fs::path& docx, const std::string& part) {
  int error = 0;
  zip_t* archive = zip_open(docx.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return {};
  std::string out;
  zip_stat_t stat;
  // The size in stat is filled in only when the lookup succeeds, so the part is opened only then.
  zip_file_t* file = zip_stat(archive, part.c_str(), 0, &stat) == 0 ? zip_fopen(archive, part.c_str(), 0) : nullptr;
  if (file) {
    out.resize(stat.size);
    if (zip_fread(file, out.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) out.clear();
    zip_fclose(file);
  }
  zip_close(archive);
  return out;
}

// The document's text as LibreOffice reads it: one line per paragraph.
std::vector<std::string> docx_lines_via_libreoffice(const StorageSandbox& box, const fs::path& docx) {
  // A profile inside the sandbox keeps the run apart from the LibreOffice profile of whoever runs
  // the tests.
  const fs::path profile = box.path() / "lo-profile";
  fs::create_directories(profile / "user");
  write_file(profile / "user/registrymodifications.xcu",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">"
             "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
             "<value>7.4</value></prop></item></oor:items>\n");
  const fs::path out_dir = box.path() / "txt";
  auto outcome =
      platform::run_child_process({"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile.string(),
                                   "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out_dir.string(), docx.string()},
                                  120);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  // LibreOffice names its output after the input file, with the new extension.
  std::string text = read_file(out_dir / (docx.stem().string() + ".txt"));
  EXPECT_FALSE(text.empty()) << "LibreOffice could not open the document: " << outcome.output;
  // Drops a leading byte order mark, which would otherwise make the first line differ from the
  // expected "Elev: ...".
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Lines may end in CRLF, and getline removes only the line feed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One set of export arguments that a test can change field by field. The defaults hold what is
// easily damaged on the way: quotes and a backslash for JSON, <&> for XML, and letters outside
// ASCII.
struct Delivery {
  std::string name = "Kari Nordmann";
  std::string content = "<p>Hei <b>\"verden\"</b> \\ æøå</p>";
  // Gives three paragraphs: "Hei", the indented line with its leading spaces, and the last line
  // with its no-break space inside. The lines made up only of ordinary or Unicode spaces and tabs
  // vanish, as does the CR before a line feed.
  std::string text = "Hei\n\n  \n  innrykk <&>\r\nsiste\u00a0linje\n\u00a0\u3000\t\n";
  // The compact form of the session whose full log is edit_log_full.json, so a test that needs the
  // expected expansion can read it from there.
  std::string log = read_file(fixture_path("edit_log_compact.json"));
};

CommandResult deliver(const StorageContext& ctx, const Delivery& d) {
  return export_session(ctx, d.name, d.content, d.text, d.log);
}

TEST(Export, WritesTheSealedRecordAndTheWordDocument) {
  StorageSandbox box;
  // The sandbox does not come with this directory, and without it the export would turn to the
  // home directory.
  fs::create_directories(box.ctx.desktop_dir);
  Delivery d;
  const auto before = std::chrono::system_clock::now();
  auto r = deliver(box.ctx, d);
  ASSERT_TRUE(r) << r.error();

  // The seal covers the constant, the content and the expanded log, which is
  // exactly JSON.stringify of the full-snapshot log (golden file from node).
  const std::string full_log = read_file(fixture_path("edit_log_full.json"));
  // The order of the three parts matters, and the log goes in expanded, not in the compact form
  // that was handed over.
  const std::string seal = sha256_hex(TAVLIO_SEAL_CONSTANT + d.content + full_log);
  const std::string base = "Kari_Nordmann_Oppgave_" + seal.substr(0, 12);
  ASSERT_EQ(r.value(), json::array({base + ".tavlio", base + ".docx"}));
  EXPECT_EQ(files_below(box.ctx.desktop_dir), (std::vector<std::string>{base + ".docx", base + ".tavlio"}));

  const std::string raw = read_file(box.ctx.desktop_dir / (base + ".tavlio"));
  // An ordered parse keeps the keys as they stand in the file. The plain json type sorts them, so
  // the check of their order would prove nothing.
  const auto record = nlohmann::ordered_json::parse(raw);
  std::vector<std::string> keys;
  for (auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "diff_log", "hash", "name", "timestamp"}));
  EXPECT_EQ(record.dump(), raw) << "compact, with the usual JSON escaping";
  EXPECT_EQ(record["content"], d.content);
  EXPECT_EQ(record["diff_log"], full_log);
  EXPECT_EQ(record["hash"], seal);
  EXPECT_EQ(record["name"], "Kari Nordmann");
  const std::string stamp = record["timestamp"];
  // The fraction may be absent or have 3, 6 or 9 digits, and the offset must be numeric: a stamp
  // ending in Z would not match.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
      << stamp;
  std::tm tm{};
  strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  // Lets mktime work out whether summer time applies; left at 0, a stamp taken in summer would
  // come out an hour wrong.
  tm.tm_isdst = -1;
  // strptime reads only up to the seconds and mktime takes the fields as local time, so this also
  // shows that the stamp is written in local time and not in UTC.
  EXPECT_LE(std::abs(std::mktime(&tm) - std::chrono::system_clock::to_time_t(before)), 2) << stamp;

  const fs::path docx = box.ctx.desktop_dir / (base + ".docx");
  const std::string body = unzip_part(docx, "word/document.xml");
  // Word sizes are in half points, so 24 is 12 point here and the 20 below is 10 point.
  EXPECT_NE(
      body.find("<w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">Elev: Kari Nordmann</w:t>"),
      std::string::npos)
      << body;
  EXPECT_NE(body.find("<w:rPr><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">Dato: " + today() +
                      "</w:t>"),
            std::string::npos)
      << body;
  // An empty paragraph separates the name and date from the text.
  EXPECT_NE(body.find("<w:p/><w:p><w:r><w:t xml:space=\"preserve\">Hei</w:t></w:r></w:p>"), std::string::npos) << body;
  EXPECT_NE(body.find("<w:t xml:space=\"preserve\">  innrykk &lt;&amp;&gt;</w:t>"), std::string::npos) << body;

  EXPECT_EQ(docx_lines_via_libreoffice(box, docx), (std::vector<std::string>{"Elev: Kari Nordmann", "Dato: " + today(), "", "Hei",
                                                                             "  innrykk <&>", "siste\u00a0linje"}));
}

TEST(Export, TextLinesBecomeParagraphsUnlessBlank) {
  struct Case {
    std::string text;
    std::vector<std::string> paragraphs;
  };
  // A carriage return is dropped only in front of a line feed, so the one that ends "next\r"
  // stays. Blank lines disappear even when they hold Unicode spaces, but a line that is kept is
  // not trimmed, as "ord" with its no-break space shows.
  const Case cases[] = {
      {"", {}},
      {"en\n\n  \nto", {"en", "to"}},
      {"  leading and trailing  \r\nnext\r", {"  leading and trailing  ", "next\r"}},
      {"\u00a0\n\u2003\u3000\n\t\nord\u00a0", {"ord\u00a0"}},
      {"\n\n", {}},
      {"a\u200bb\n\u200b", {"a\u200bb", "\u200b"}},  // a zero-width space is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(text_paragraphs(c.text), c.paragraphs) << c.text;
}

TEST(Export, FileNamesFromTheStudentsName) {
  struct Case {
    std::string name, base_start;
  };
  // Slashes, spaces and control characters become underscores, and so does a leading dot, while
  // the dot at the end of "Jr." stays. The explicit lengths let a name contain a NUL byte, and the
  // split literal stops the c from being read as part of the hex escape.
  const Case cases[] = {
      {"Ola/Nordmann", "Ola_Nordmann"},
      {"Åse Øvrebø-Li Jr.", "Åse_Øvrebø-Li_Jr."},
      {"..", "__"},
      {".skjult", "_skjult"},
      {std::string("a\tb\x01"
                   "c\x7f",
                   6),
       "a_b_c_"},
      {std::string("nul\0byte", 8), "nul_byte"},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    fs::create_directories(box.ctx.desktop_dir);
    Delivery d;
    d.name = c.name;
    auto r = deliver(box.ctx, d);
    ASSERT_TRUE(r) << r.error();
    const std::string record_name = r.value()[0];
    // The 9 is the length of "_Oppgave_".
    EXPECT_EQ(record_name.substr(0, c.base_start.size() + 9), c.base_start + "_Oppgave_") << c.name;
    EXPECT_TRUE(fs::exists(box.ctx.desktop_dir / record_name)) << "directly in the export directory";
    // Counts files in the whole sandbox, so a slash in the name must not have put one anywhere
    // else.
    EXPECT_EQ(files_below(box.path()).size(), 2u);
    const auto record = json::parse(read_file(box.ctx.desktop_dir / record_name));
    EXPECT_EQ(record["name"], c.name) << "the record keeps the name as typed";
  }
}

TEST(Export, ANameTooLongForAFileNameIsShortenedAtAWholeCharacter) {
  // 227 bytes of name fit beside "_Oppgave_" + 12 and ".tavlio" in 255.
  struct Case {
    std::string name;
    std::size_t kept_bytes;
  };
  // The name of 150 ø is 300 bytes long. A cut at 227 would split a letter, so 226 bytes remain,
  // which is 113 whole letters. The name of exactly 227 bytes must come through uncut.
  const Case cases[] = {
      {std::string(300, 'a'), 227},
      {[] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += "ø";
         return s;
       }(),
       226},  // 2 bytes each
      {std::string(227, 'b'), 227},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    fs::create_directories(box.ctx.desktop_dir);
    Delivery d;
    d.name = c.name;
    auto r = deliver(box.ctx, d);
    ASSERT_TRUE(r) << r.error();
    const std::string record_name = r.value()[0];
    EXPECT_LE(record_name.size(), 255u);
    EXPECT_EQ(record_name.substr(0, c.kept_bytes), c.name.substr(0, c.kept_bytes));
    EXPECT_EQ(record_name.substr(c.kept_bytes, 9), "_Oppgave_");
    // The 12 is the part of the seal and the 7 is ".tavlio", so 227 kept bytes give exactly 255.
    EXPECT_EQ(record_name.size(), c.kept_bytes + 9 + 12 + 7);
    EXPECT_TRUE(fs::exists(box.ctx.desktop_dir / r.value()[1].get<std::string>()));
    EXPECT_EQ(json::parse(read_file(box.ctx.desktop_dir / record_name))["name"], c.name) << "the record keeps the name";
  }
}

TEST(Export, SameDeliveryTwiceReplacesAndAnyLogChangeGivesNewNames) {
  StorageSandbox box;
  fs::create_directories(box.ctx.desktop_dir);
  Delivery d;
  auto first = deliver(box.ctx, d);
  auto second = deliver(box.ctx, d);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(files_below(box.ctx.desktop_dir).size(), 2u);

  // Changes one logged string and leaves the content alone, so new names can only come from the
  // log's share in the seal. The fixture must contain "H", or replace throws.
  d.log.replace(d.log.find("\"H\""), 3, "\"J\"");
  auto changed = deliver(box.ctx, d);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_NE(changed.value()[0], first.value()[0]);
  // The earlier pair stays beside the new one.
  EXPECT_EQ(files_below(box.ctx.desktop_dir).size(), 4u);
}

TEST(Export, GoesHomeWithoutADesktopAndFailsWithoutEither) {
  StorageSandbox box;
  fs::create_directories(box.ctx.home_dir);
  auto r = deliver(box.ctx, Delivery{});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(fs::exists(box.ctx.home_dir / r.value()[0].get<std::string>()));
  EXPECT_TRUE(fs::exists(box.ctx.home_dir / r.value()[1].get<std::string>()));

  // A fresh sandbox, because the first one now has a home directory.
  StorageSandbox none;
  auto failed = deliver(none.ctx, Delivery{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Neither the Desktop nor the home directory could be resolved");
  EXPECT_TRUE(files_below(none.path()).empty());
}

TEST(Export, ALogThatDoesNotApplyWritesNothing) {
  const std::string logs[] = {
      "",
      "not json",
      R"([{"t":1,"type":"insertText","dv":[5,0,"x"],"dh":[0,0,""]}])",
      // Fails only after a long stretch of good entries has been written out.
      [] {
        // The text grows with each entry and each expanded entry repeats it, so much output has
        // been produced before the last entry asks to remove more than the text holds.
        std::string s = "[";
        for (int i = 0; i < 2000; ++i)
          s += R"({"t":1,"type":"insertText","dv":[0,0,"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"],"dh":[0,0,""]},)";
        return s + R"({"t":2,"type":"x","dv":[0,999999,""],"dh":[0,0,""]}])";
      }(),
  };
  for (const std::string& log : logs) {
    StorageSandbox box;
    fs::create_directories(box.ctx.desktop_dir);
    Delivery d;
    d.log = log;
    auto r = deliver(box.ctx, d);
    ASSERT_FALSE(r) << log.substr(0, 80);
    EXPECT_NE(r.error().find("dit log"), std::string::npos) << r.error();  // "Edit log ..." or "The edit log ..."
    // Looks at the whole sandbox, so a half-written or temporary file left there would fail the
    // test too.
    EXPECT_TRUE(files_below(box.path()).empty()) << log.substr(0, 80);
  }
}

TEST(Export, ThroughTheDispatcher) {
  StorageSandbox box;
  fs::create_directories(box.ctx.desktop_dir);
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  // The call without "diffLog" must be refused before any file is created.
  auto missing = host.dispatch("export_session", {{"name", "Kari"}, {"content", ""}, {"textContent", ""}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(files_below(box.path()).empty());

  auto r = host.dispatch("export_session", {{"name", "Kari"}, {"content", "<p></p>"}, {"textContent", ""}, {"diffLog", "[]"}});
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r.value().is_array());
  const std::string body = unzip_part(box.ctx.desktop_dir / r.value()[1].get<std::string>(), "word/document.xml");
  std::size_t paragraphs = 0;
  // "<w:p" also begins other tags, such as <w:pPr>, so only the two exact paragraph forms are
  // counted.
  for (std::size_t at = body.find("<w:p"); at != std::string::npos; at = body.find("<w:p", at + 1))
    if (body.compare(at, 5, "<w:p>") == 0 || body.compare(at, 6, "<w:p/>") == 0) ++paragraphs;
  EXPECT_EQ(paragraphs, 3u) << "Elev, Dato and the empty paragraph only";
  const auto record = json::parse(read_file(box.ctx.desktop_dir / r.value()[0].get<std::string>()));
  EXPECT_EQ(record["diff_log"], "[]");
  // An empty log expands to "[]" as well, so the seal can be worked out here without a golden
  // file.
  EXPECT_EQ(record["hash"], sha256_hex(std::string(TAVLIO_SEAL_CONSTANT) + "<p></p>" + "[]"));
}

}  // namespace
}  // namespace tavlio::storage
