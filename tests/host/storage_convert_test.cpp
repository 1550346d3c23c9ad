// Word to PDF through the real LibreOffice. The fixture oppgave.docx (heading,
// list, table, image) and oppgave-gammel.doc (the old binary format) were made by
// LibreOffice from fixtures/oppgave.fodt:
//   soffice --headless --convert-to docx:"MS Word 2007 XML" oppgave.fodt
//   soffice --headless --convert-to doc:"MS Word 97" oppgave.fodt
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/host.h"
#include "platform/child_process.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::StorageSandbox;
using testing::write_file;

// Points the system temporary directory into the sandbox, so the test can see
// everything a conversion leaves behind there.
struct ConvertSandbox : StorageSandbox {
  fs::path tmp;
  ConvertSandbox() {
    tmp = path() / "tmp";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  ~ConvertSandbox() { unsetenv("TMPDIR"); }
  std::vector<std::string> conversion_leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp)) out.push_back(e.path().string());
    return out;
  }
};

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string pdf_text(const ConvertSandbox& box, const Bytes& pdf) {
  const fs::path file = box.path() / "out.pdf";
  write_file(file, std::string(pdf.begin(), pdf.end()));
  auto outcome = platform::run_child_process({"pdftotext", file.string(), "-"}, 30);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  return outcome.output;
}

TEST(WordToPdf, RealDocumentBecomesAPdfWithItsWordsTwiceInARow) {
  ConvertSandbox box;
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  const Bytes docx = bytes_of(read_file(testing::fixture_path("oppgave.docx")));
  ASSERT_FALSE(docx.empty());
  for (int round = 0; round < 2; ++round) {
    auto r = host.dispatch("convert_docx_to_pdf", {{"bytes", json(docx)}});
    ASSERT_TRUE(r) << r.error();
    const Bytes& pdf = r.value().get_binary();
    ASSERT_GT(pdf.size(), 4u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
    const std::string text = pdf_text(box, pdf);
    for (const char* word : {"Oppgavetekst om fjellrev", "spørsmålene", "Drøft tiltak", "Trøndelag", "42", "Bildetekst"})
      EXPECT_NE(text.find(word), std::string::npos) << word << " missing from:\n" << text;
    EXPECT_TRUE(box.conversion_leftovers().empty());
  }
  // The private converter profile lives in the cache directory and was seeded.
  EXPECT_NE(read_file(box.ctx.cache_dir / "lo-profile/user/registrymodifications.xcu").find("ooSetupLastVersion"),
            std::string::npos);
}

TEST(WordToPdf, WhatIsNotAWordDocumentFailsWithTheConvertersMessage) {
  struct Case {
    const char* label;
    Bytes bytes;
  };
  const Case cases[] = {
      {"text file named .docx", bytes_of("Dette er bare tekst.\n")},
      {"old binary .doc", bytes_of(read_file(testing::fixture_path("oppgave-gammel.doc")))},
      {"empty", {}},
      {"cut-off package", bytes_of(read_file(testing::fixture_path("oppgave.docx")).substr(0, 2000))},
  };
  for (const Case& c : cases) {
    ConvertSandbox box;
    auto r = convert_docx_to_pdf(box.ctx, c.bytes);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error(), "Error: source file could not be loaded") << c.label;
    EXPECT_TRUE(box.conversion_leftovers().empty()) << c.label;
  }
}

bool process_gone(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // Gone, or a zombie waiting for its reaper: either way it runs no more.
    if (stat.empty() || stat.find(") Z") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(WordToPdf, AHungConverterIsKilledWithEverythingItStarted) {
  ConvertSandbox box;
  const fs::path pid_file = box.path() / "helper.pid";
  const fs::path script = box.path() / "fake-soffice";
  // Like LibreOffice, it keeps a file of its own in the temporary directory.
  write_file(script, "#!/bin/sh\necho x > \"$TMPDIR/lu123.tmp\"\nsleep 30 &\necho $! > '" + pid_file.string() + "'\nsleep 30\n");
  fs::permissions(script, fs::perms::owner_all);
  box.ctx.converter_program = script.string();
  box.ctx.conversion_timeout_seconds = 1;

  const auto start = std::chrono::steady_clock::now();
  auto r = convert_docx_to_pdf(box.ctx, {'P', 'K'});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("did not finish within 1 seconds"), std::string::npos) << r.error();
  EXPECT_LT(took, std::chrono::seconds(5));
  const pid_t helper = std::stoi(read_file(pid_file));
  EXPECT_TRUE(process_gone(helper)) << "the converter's own child survived";
  EXPECT_TRUE(box.conversion_leftovers().empty());
}

TEST(WordToPdf, ConverterThatCannotStartOrSaysNothing) {
  struct Case {
    const char* label;
    std::string script;  // empty: a program that does not exist
    std::string error_part;
  };
  const Case cases[] = {
      {"missing program", "", "could not start"},
      {"silent failure", "#!/bin/sh\nexit 3\n", "exit status 3"},
      {"own message", "#!/bin/sh\necho 'Warning: noise'\necho 'Error: disk on fire' >&2\nexit 0\n", "Error: disk on fire"},
  };
  for (const Case& c : cases) {
    ConvertSandbox box;
    box.ctx.converter_program = (box.path() / "converter").string();
    if (!c.script.empty()) {
      write_file(box.ctx.converter_program, c.script);
      fs::permissions(box.ctx.converter_program, fs::perms::owner_all);
    }
    auto r = convert_docx_to_pdf(box.ctx, {'P', 'K'});
    ASSERT_FALSE(r) << c.label;
    EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.label << ": " << r.error();
    EXPECT_TRUE(box.conversion_leftovers().empty()) << c.label;
  }
}

}  // namespace
}  // namespace tavlio::storage
