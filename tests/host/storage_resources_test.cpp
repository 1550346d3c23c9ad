/*
 * Exercises saving and loading named byte blobs in the app's resources directory, first through
 * save_resource and load_resource directly, then through CommandHost::dispatch, as the page's JSON
 * commands arrive. Each test builds its own StorageSandbox, whose temporary tree and collected log
 * lines are the evidence: what was written, what was reported, and that a refused call left both
 * untouched. Failures come back as error text in the CommandResult, so the tests compare messages
 * instead of catching exceptions.
 */
#include <sstream>

#include "core/host.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::StorageSandbox;

Bytes loaded_bytes(const CommandResult& r) { return r.value().get_binary(); }

TEST(ResourceStore, SaveAndLoadKeepBytesAndTheLastSaveWins) {
  StorageSandbox box;
  const Bytes pdf = {'%', 'P', 'D', 'F', 0, 255, '\n'};
  ASSERT_TRUE(save_resource(box.ctx, "Oppgave 1 æøå.pdf", pdf));
  EXPECT_EQ(loaded_bytes(load_resource(box.ctx, "Oppgave 1 æøå.pdf")), pdf);
  const fs::path target = box.ctx.app_data_dir / "resources" / "Oppgave 1 æøå.pdf";
  // The whole log is compared, so this must come before the next save adds to it.
  EXPECT_EQ(box.log, std::vector<std::string>{"Saving resource Oppgave 1 æøå.pdf to \"" + target.string() + "\""});

  ASSERT_TRUE(save_resource(box.ctx, "Oppgave 1 æøå.pdf", {9, 8}));
  EXPECT_EQ(loaded_bytes(load_resource(box.ctx, "Oppgave 1 æøå.pdf")), (Bytes{9, 8}));

  ASSERT_TRUE(save_resource(box.ctx, "tom.pdf", {}));
  EXPECT_EQ(loaded_bytes(load_resource(box.ctx, "tom.pdf")), Bytes{});
  // An exact listing also proves that overwriting left no second or temporary file behind.
  EXPECT_EQ(testing::files_below(box.ctx.app_data_dir),
            (std::vector<std::string>{"resources/Oppgave 1 æøå.pdf", "resources/tom.pdf"}));
}

TEST(ResourceStore, MissingResourceAndUnreadableOne) {
  StorageSandbox box;
  EXPECT_EQ(load_resource(box.ctx, "aldri.pdf").error(), "Resource not found");
  // A directory under a resource's name exists but cannot be read as a file, so the load must
  // report the system's error and not claim the resource is missing.
  fs::create_directories(box.ctx.app_data_dir / "resources" / "mappe.pdf");
  auto r = load_resource(box.ctx, "mappe.pdf");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error(), "Resource not found");
  EXPECT_NE(r.error().find("Is a directory"), std::string::npos) << r.error();
}

TEST(ResourceStore, NamesThatLeaveTheDirectoryAreRefusedByBothCommands) {
  // The explicit length 3 keeps the NUL inside the last name; without it the string would end at
  // "a".
  const std::string names[] = {"..", ".", "", "../x", "a/b", "/etc/passwd", "../recovery.json", std::string("a\0b", 3)};
  for (const std::string& name : names) {
    StorageSandbox box;
    std::ostringstream out;
    CommandHost host(box.ctx, ShellServices{}, out);
    // Something worth reading just outside the resources directory.
    ASSERT_TRUE(save_recovery(box.ctx, "secret"));
    fs::create_directories(box.ctx.app_data_dir / "a");
    const auto before = testing::files_below(box.path());

    auto saved = host.dispatch("save_resource", {{"name", name}, {"bytes", {1, 2, 3}}});
    ASSERT_FALSE(saved) << name;
    EXPECT_NE(saved.error().find("Invalid resource name"), std::string::npos) << saved.error();
    auto loaded = host.dispatch("load_resource", {{"name", name}});
    ASSERT_FALSE(loaded) << name;
    EXPECT_NE(loaded.error().find("Invalid resource name"), std::string::npos) << loaded.error();

    EXPECT_EQ(testing::files_below(box.path()), before) << name;
    // files_below lists regular files only, so an empty resources directory would slip past the
    // comparison above.
    EXPECT_FALSE(fs::exists(box.ctx.app_data_dir / "resources")) << name;
    EXPECT_TRUE(box.log.empty()) << name;
  }
}

TEST(ResourceStore, BytesTravelThroughTheDispatcherInBothForms) {
  StorageSandbox box;
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  ASSERT_TRUE(host.dispatch("save_resource", {{"name", "a.pdf"}, {"bytes", {0, 128, 255}}}));
  // The four base64 digits are 0, 8, 0 and 63, which join to the three bytes 0, 128, 63.
  ASSERT_TRUE(host.dispatch("save_resource", {{"name", "b.pdf"}, {"bytes", {{"$b64", "AIA/"}}}}));
  EXPECT_EQ(loaded_bytes(host.dispatch("load_resource", {{"name", "a.pdf"}})), (Bytes{0, 128, 255}));
  EXPECT_EQ(loaded_bytes(host.dispatch("load_resource", {{"name", "b.pdf"}})), (Bytes{0, 128, 63}));
  // A rejected argument writes nothing.
  EXPECT_FALSE(host.dispatch("save_resource", {{"name", "c.pdf"}, {"bytes", {1, 256}}}));
  EXPECT_EQ(host.dispatch("load_resource", {{"name", "c.pdf"}}).error(), "Resource not found");
}

}  // namespace
}  // namespace tavlio::storage
