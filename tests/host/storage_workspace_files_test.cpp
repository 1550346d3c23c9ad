// The stored files the page reaches by address: which address names which
// file (and that none reaches outside the resources directory), and the copy
// of a picked file into the store.
#include "storage/workspace_files.h"

#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::StorageSandbox;

// Nothing is created under /data/app, so the expected answers follow from the address text alone.
TEST(WorkspaceFiles, AnAddressNamesOneStoredFileAndNothingElse) {
  const fs::path data = "/data/app";
  const fs::path resources = data / "resources";
  // Escapes count in their decoded form: %2E%2E is "..", %2F is a slash and %00 a NUL, each
  // refused just like the plain character. A cut-off escape (a%2) or one without hex digits (a%zz)
  // refuses the whole address. The prefix must match up to its slash, so /workspacex/ is no match.
  const std::pair<std::string, std::optional<fs::path>> cases[] = {
      {"/workspace/oppgave.pdf", resources / "oppgave.pdf"},
      {"/workspace/oppgave%20(2).pdf", resources / "oppgave (2).pdf"},
      {"/workspace/%C3%85se%20%C3%A6%C3%B8%C3%A5.pdf", resources / "Åse æøå.pdf"},
      {"/workspace/..", std::nullopt},
      {"/workspace/%2E%2E", std::nullopt},
      {"/workspace/.", std::nullopt},
      {"/workspace/", std::nullopt},
      {"/workspace/a/b.pdf", std::nullopt},
      {"/workspace/..%2Frecovery.json", std::nullopt},
      {"/workspace/%2Fetc%2Fpasswd", std::nullopt},
      {"/workspace/a%00b", std::nullopt},
      {"/workspace/a%2", std::nullopt},
      {"/workspace/a%zz", std::nullopt},
      {"/workspacex/a.pdf", std::nullopt},
      {"/index.html", std::nullopt},
      {"workspace/a.pdf", std::nullopt},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(workspace_file_for(data, address), expected) << address;
  // An empty data directory gives no file, not a path relative to the working directory.
  EXPECT_EQ(workspace_file_for("", "/workspace/a.pdf"), std::nullopt);
}

TEST(WorkspaceFiles, CopiesAPickedFileWholeAndReplacesAnEarlierOne) {
  StorageSandbox box;
  const fs::path picked = box.path() / "Oppgave æøå.pdf";
  std::string content = "%PDF-1.4\n";
  // Each of the 449389 rounds adds 7 bytes, one counter byte and six fixed ones with a NUL and a
  // newline among them. With the 9-byte first line that makes 3145732 bytes, just over 3 MiB. The
  // pattern repeats every 251 * 7 = 1757 bytes, an odd length, so a block of a power-of-two size
  // copied to the wrong place would show.
  for (int i = 0; i < 3 * 1024 * 1024 / 7; ++i) content += static_cast<char>(i % 251) + std::string("ab\0cd\n", 6);
  testing::write_file(picked, content);
  ASSERT_EQ(copy_into_workspace(box.ctx, picked, "oppgave.pdf"), "");
  const fs::path stored = box.ctx.app_data_dir / "resources" / "oppgave.pdf";
  EXPECT_EQ(testing::read_file(stored), content);
  EXPECT_EQ(box.log, std::vector<std::string>{"Saving resource oppgave.pdf to \"" + stored.string() + "\""});

  // The second content is far shorter, so any tail left over from the first copy would show.
  testing::write_file(picked, "%PDF-1.4 kort");
  ASSERT_EQ(copy_into_workspace(box.ctx, picked, "oppgave.pdf"), "");
  EXPECT_EQ(testing::read_file(stored), "%PDF-1.4 kort");
  EXPECT_EQ(testing::files_below(box.ctx.app_data_dir / "resources"), std::vector<std::string>{"oppgave.pdf"});
}

TEST(WorkspaceFiles, AFailedCopyLeavesTheStoredFileAsItWas) {
  StorageSandbox box;
  const fs::path picked = box.path() / "oppgave.pdf";
  testing::write_file(picked, "%PDF ny");
  ASSERT_EQ(copy_into_workspace(box.ctx, picked, "oppgave.pdf"), "");
  const fs::path stored = box.ctx.app_data_dir / "resources" / "oppgave.pdf";

  std::string missing = copy_into_workspace(box.ctx, box.path() / "borte.pdf", "oppgave.pdf");
  EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
  // On Linux a directory can be opened for reading and gives this error only when read, which
  // makes it a different failure from the missing file above.
  std::string directory = copy_into_workspace(box.ctx, box.path(), "oppgave.pdf");
  EXPECT_NE(directory.find("Is a directory"), std::string::npos) << directory;
  for (const std::string name : {"..", "a/b", ""}) {
    EXPECT_NE(copy_into_workspace(box.ctx, picked, name).find("Invalid resource name"), std::string::npos) << name;
  }
  // Checked after all five failed copies; the listing covers the whole data directory, so a
  // partial copy left anywhere in it would be found too.
  EXPECT_EQ(testing::read_file(stored), "%PDF ny");
  EXPECT_EQ(testing::files_below(box.ctx.app_data_dir), std::vector<std::string>{"resources/oppgave.pdf"});
}

}  // namespace
}  // namespace tavlio::storage
