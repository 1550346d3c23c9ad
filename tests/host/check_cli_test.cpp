// tavlio-check as a teacher runs it: a class folder, its table, JSON and pages,
// and the exit status.
#include "check_test_support.h"
#include "platform/child_process.h"

namespace tavlio::check {
namespace {

using storage::testing::files_below;
using storage::testing::read_file;
using storage::testing::StorageSandbox;
using storage::testing::write_file;
using testing::at;
using testing::deliver;
using testing::LogBuilder;
using testing::ojson;
using testing::run_check;
namespace fs = std::filesystem;

// The key interval comes from the byte length of the text: "Hei" is typed at 173 ms per character
// and "God dag" at 177 ms. Both sessions start at the same moment.
LogBuilder session(const std::string& words) {
  LogBuilder log;
  double t = at(0);
  log.init(t).type_text(t, words, 170 + static_cast<double>(words.size() % 40));
  return log;
}

// desktop_dir must be set before the two deliveries, because that is where the records land and
// where the tests then point the checker.
struct ClassFolder {
  StorageSandbox box;
  fs::path dir;
  ClassFolder() {
    box.ctx.desktop_dir = box.path() / "klasse";
    dir = box.ctx.desktop_dir;
    deliver(box.ctx, "Kari Nordmann", session("Hei"));
    deliver(box.ctx, "Ola Åsen", session("God dag"));
  }
};

TEST(CheckCommand, AClassFolderThatHoldsTogetherExitsZero) {
  ClassFolder folder;
  // The listing holds file names, so comparing it again after the run catches a file that was
  // added, removed or renamed, not one rewritten in place.
  const auto before = files_below(folder.dir);
  auto run = run_check({folder.dir.string()});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  for (const char* part : {"Navn", "Segl", "Kari Nordmann", "Ola Åsen", "OK", "2 innleveringer kontrollert: 2 i orden"})
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  EXPECT_EQ(run.output.find("ENDRET"), std::string::npos);
  EXPECT_EQ(files_below(folder.dir), before);  // nothing written next to the records
}

TEST(CheckCommand, AChangedRecordExitsOneAndABadFileTwo) {
  ClassFolder folder;
  fs::path kari;
  // The delivered file name carries more than the pupil's name and a Word document lies beside the
  // record, so the record is found by prefix and extension.
  for (const auto& e : fs::directory_iterator(folder.dir))
    if (e.path().extension() == ".tavlio" && e.path().filename().string().rfind("Kari", 0) == 0) kari = e.path();
  ojson j = ojson::parse(read_file(kari));
  // The stored hash stays as it was, so the new content no longer fits the seal.
  j["content"] = "<p>Hai</p>";
  write_file(kari, j.dump());

  auto changed = run_check({folder.dir.string()});
  EXPECT_EQ(changed.exit_status, 1) << changed.output;
  EXPECT_NE(changed.output.find("ENDRET"), std::string::npos);
  EXPECT_NE(changed.output.find("Seglet stemmer ikke"), std::string::npos);

  // Two unreadable entries join the folder: JSON cut off in the middle of a member, and a
  // directory that merely has the record extension.
  write_file(folder.dir / "ødelagt.tavlio", "{\"content\":");
  fs::create_directory(folder.dir / "mappe.tavlio");
  const auto before = files_below(folder.dir);
  // Kari's changed record is still there, so the run has reasons for both 1 and 2; the higher
  // status must win.
  auto bad = run_check({folder.dir.string()});
  EXPECT_EQ(bad.exit_status, 2) << bad.output;
  EXPECT_NE(bad.output.find("FEIL: " + (folder.dir / "ødelagt.tavlio").string() + ": er avkortet"), std::string::npos)
      << bad.output;
  EXPECT_NE(bad.output.find("mappe.tavlio: er en mappe"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("Ola Åsen"), std::string::npos);  // the others still checked
  EXPECT_EQ(files_below(folder.dir), before);
}

// Each control byte in the name must come out as one question mark while the printable rest stays:
// ESC before "]0;hei" gives one, BEL followed by ESC gives two in a row.
TEST(CheckCommand, NamesCannotDriveTheTerminal) {
  StorageSandbox box;
  deliver(box.ctx, "Eve\x1b]0;hei\x07\x1b[2J", session("Hei"));
  auto run = run_check({box.ctx.desktop_dir.string()});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_NE(run.output.find("Eve?]0;hei??[2J"), std::string::npos) << run.output;
}

TEST(CheckCommand, JsonGivesOneObjectPerRecord) {
  ClassFolder folder;
  // The last argument names a file that does not exist. It still gets its own JSON object, with an
  // error, and raises the exit status to 2.
  auto run = run_check({"--json", folder.dir.string(), (folder.box.path() / "finnes-ikke.tavlio").string()});
  EXPECT_EQ(run.exit_status, 2);
  std::vector<ojson> objects;
  std::istringstream lines(run.output);
  // Lines that do not start with a brace are skipped, so other messages in the captured output do
  // not break the parsing.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '{') objects.push_back(ojson::parse(line));
  ASSERT_EQ(objects.size(), 3u) << run.output;
  EXPECT_EQ(objects[0]["name"], "Kari Nordmann");
  EXPECT_EQ(objects[0]["seal_ok"], true);
  EXPECT_EQ(objects[0]["consistent"], true);
  EXPECT_EQ(objects[0]["inputs"], 3);
  EXPECT_EQ(objects[0]["docx"], "same");
  EXPECT_EQ(objects[2]["error"], "finnes ikke");
}

TEST(CheckCommand, UsageErrorsExitTwo) {
  // In order: no arguments, an option without its number, a number that is not one, an unknown
  // option, and two options without their value.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--large"}, {"--large", "tjue", "x"}, {"--bogus", "x"}, {"--html"}, {"--profile"}}) {
    auto run = run_check(args);
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("Bruk: tavlio-check"), std::string::npos);
  }
}

TEST(CheckCommand, HtmlWritesAPagePerRecordAndAnIndex) {
  ClassFolder folder;
  const fs::path out = folder.box.path() / "sider";
  const auto before = files_below(folder.dir);
  // The page folder lies beside the class folder, not in it, so the class listing must stay the
  // same even though pages are written.
  auto run = run_check({"--html", out.string(), folder.dir.string()});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(files_below(folder.dir), before);
  const auto pages = files_below(out);
  ASSERT_EQ(pages.size(), 3u);
  // Every link of the index leads to one of the pages (names are percent-encoded).
  const std::string index = read_file(out / "index.html");
  std::vector<std::string> linked;
  // The offset 6 is the length of the text href=" and leads to the first character of the link;
  // the link ends at the next quote.
  for (std::size_t at = index.find("href=\""); at != std::string::npos; at = index.find("href=\"", at + 1)) {
    const std::string href = index.substr(at + 6, index.find('"', at + 6) - at - 6);
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
      if (href[i] != '%') {
        decoded += href[i];
        continue;
      }
      // Two hex digits become one byte, so "%C3%85" gives the two bytes of Å. Adding 2 here, plus
      // the loop's own step, moves past the whole escape.
      decoded += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
    linked.push_back(decoded);
  }
  // The links come in page order and the file listing is sorted, so they are sorted before
  // comparing. Equal lists also rule out a page linked twice or not at all.
  std::sort(linked.begin(), linked.end());
  std::vector<std::string> record_pages = pages;
  std::erase(record_pages, "index.html");
  EXPECT_EQ(linked, record_pages);
  for (const auto& page : record_pages) {
    const std::string html = read_file(out / page);
    for (const char* outside : {"src=", "<link", "url(", "https://"})  // nothing fetched from outside
      EXPECT_EQ(html.find(outside), std::string::npos) << page << ": " << outside;
    EXPECT_NE(html.find("\"dv\":["), std::string::npos);  // the compact log
  }
}

}  // namespace
}  // namespace tavlio::check
