// Word to PDF through LibreOffice, run headless in a child process with a private
// profile and a time limit. Every conversion works in a private temporary
// directory that is removed afterwards, whatever happens.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <sstream>

#include "platform/atomic_file.h"
#include "platform/child_process.h"
#include "platform/temp_dir.h"
#include "storage/storage.h"
#include "storage/storage_common.h"

namespace tavlio::storage {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLoadFailed = "Error: source file could not be loaded";

// Where PATH finds `program`, with symbolic links resolved; empty when nowhere.
fs::path find_program(const std::string& program) {
  std::error_code ec;
  if (program.find('/') != std::string::npos) return fs::canonical(program, ec);
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate, ec);
  }
  return {};
}

// The installed LibreOffice's setup version ("7.4"), from its registry next to
// the program; "7.4" (Debian 12's) when it cannot be read.
std::string libreoffice_setup_version(const std::string& program) {
  std::string registry;
  const fs::path soffice = find_program(program);
  if (!soffice.empty()) platform::read_whole_file(soffice.parent_path().parent_path() / "share/.registry/main.xcd", registry);
  const std::string key = "<prop oor:name=\"ooSetupVersion\">";
  std::size_t at = registry.find(key);
  std::size_t start = at == std::string::npos ? at : registry.find("<value>", at);
  std::size_t end = start == std::string::npos ? start : registry.find("</value>", start);
  if (end == std::string::npos || end - start > 32) return "7.4";
  return registry.substr(start + 7, end - start - 7);
}

// A profile created by --convert-to never records the last version it set up, so
// every start would rerun LibreOffice's first-start self-tests (about 4 s). A
// profile that already names the installed version skips them (about 1 s).
std::string profile_seed(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
         "<value>" +
         version +
         "</value></prop></item>\n"
         "</oor:items>\n";
}

std::string file_url(const fs::path& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0f];
    }
  }
  return url;
}

// Makes sure the profile exists and carries the version record; empty text on success.
std::string prepare_profile(const fs::path& profile, const std::string& program) {
  const fs::path registry = profile / "user" / "registrymodifications.xcu";
  std::string existing;
  if (platform::read_whole_file(registry, existing).empty() && existing.find("ooSetupLastVersion") != std::string::npos)
    return {};
  if (auto e = ensure_directory(registry.parent_path()); !e.empty()) return e;
  return platform::write_file_atomically(registry, profile_seed(libreoffice_setup_version(program)));
}

// The converter's own message: its "Error" lines, else everything it printed.
std::string converter_message(const platform::ChildOutcome& outcome) {
  std::istringstream lines(outcome.output);
  std::string line, errors, all;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    std::string& target = line.rfind("Error", 0) == 0 ? errors : all;
    if (!target.empty()) target += ' ';
    target += line;
  }
  if (!errors.empty()) return errors;
  if (!all.empty()) return all;
  return "The Word document could not be converted (converter exit status " + std::to_string(outcome.exit_status) + ")";
}

}  // namespace

CommandResult convert_docx_to_pdf(const StorageContext& ctx, const Bytes& docx) {
  // LibreOffice turns an empty file into an empty page; it is no Word document.
  if (docx.empty()) return CommandResult::fail(kLoadFailed);

  platform::TempDir work;
  if (auto e = work.create("tavlio-convert-"); !e.empty()) return CommandResult::fail(e);
  const fs::path input = work.path() / "document.docx";
  const fs::path out_dir = work.path() / "out";
  const fs::path output = out_dir / "document.pdf";

  std::string_view content(reinterpret_cast<const char*>(docx.data()), docx.size());
  if (auto e = platform::write_file_atomically(input, content); !e.empty())
    return CommandResult::fail(e + " at path " + quoted_path(input));

  fs::path profile = ctx.cache_dir.empty() ? work.path() / "profile" : ctx.cache_dir / "lo-profile";
  if (auto e = prepare_profile(profile, ctx.converter_program); !e.empty()) {
    profile = work.path() / "profile";  // a slow conversion beats none
    if (auto e2 = prepare_profile(profile, ctx.converter_program); !e2.empty()) return CommandResult::fail(e2);
  }

  // The import filter is named so that only Word (OOXML) documents are accepted;
  // left to itself LibreOffice would also open plain text or the old .doc format.
  const std::vector<std::string> argv = {ctx.converter_program,
                                         "--headless",
                                         "--norestore",
                                         "-env:UserInstallation=" + file_url(profile),
                                         "--infilter=MS Word 2007 XML",
                                         "--convert-to",
                                         "pdf",
                                         "--outdir",
                                         out_dir.string(),
                                         input.string()};
  // LibreOffice's own temporary files go into the private directory too, so even
  // a converter killed on timeout leaves nothing behind.
  const fs::path converter_tmp = work.path() / "tmp";
  if (auto e = ensure_directory(converter_tmp); !e.empty()) return CommandResult::fail(e);
  platform::ChildOutcome outcome =
      platform::run_child_process(argv, ctx.conversion_timeout_seconds, {"TMPDIR=" + converter_tmp.string()});
  if (!outcome.started) return CommandResult::fail(outcome.error);
  if (outcome.timed_out)
    return CommandResult::fail("The Word document could not be converted: the converter did not finish within " +
                               std::to_string(ctx.conversion_timeout_seconds) + " seconds");

  struct stat st {};
  if (::stat(output.c_str(), &st) != 0) return CommandResult::fail(converter_message(outcome));
  std::string pdf;
  if (auto e = platform::read_whole_file(output, pdf); !e.empty()) return CommandResult::fail(e);
  return CommandResult::ok(json::binary(Bytes(pdf.begin(), pdf.end())));
}

}  // namespace tavlio::storage
