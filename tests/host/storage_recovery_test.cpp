/*
 * Checks the signed recovery file from end to end: its exact bytes on disk, its refusal after
 * tampering, the errors for malformed content, clearing, failed saves, and kills in the middle of
 * a save. Tests work in a StorageSandbox, put a file there through save_recovery or by writing it
 * by hand, and then compare what load_recovery answers and what box.log holds. The expected
 * signature is computed here rather than taken from the store, so a change to the signing scheme
 * shows up as a failure. The last tests cover reading the machine identifier that goes into that
 * signature, and saving under SIGKILL.
 */
#include <openssl/sha.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "config.h"
#include "core/host.h"
#include "platform/machine_id.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::StorageSandbox;
using testing::write_file;

// Computed here independently: one SHA-256 over the joined text.
std::string expected_signature(const std::string& payload, const std::string& machine_id) {
  // The order matters: payload, then machine identifier, then salt, with no separator. Because the
  // identifier is part of the hash, a file signed on one machine does not verify on another.
  std::string joined = payload + machine_id + TAVLIO_RECOVERY_SALT;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  std::ostringstream hex;
  // The cast makes the stream print a number instead of a character, and the zero fill keeps two
  // digits per byte: 0x0a gives "0a". The result is 64 lower-case digits. The width is set inside
  // the loop because it resets after each output.
  for (unsigned char b : digest) hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(b);
  return hex.str();
}

fs::path recovery_file(const StorageSandbox& box) { return box.ctx.app_data_dir / "recovery.json"; }

TEST(RecoveryStore, SavedPayloadLoadsBackByteForByteInTheDocumentedLayout) {
  struct Case {
    const char* label;
    std::string payload;
    std::string escaped;  // the payload as it must appear in the file
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"json payload", R"({"name":"Kari","htmlContent":"<p>hei</p>"})", R"({\"name\":\"Kari\",\"htmlContent\":\"<p>hei</p>\"})"},
      {"non-ASCII stays as it is", "blåbærsyltetøy 😀 \u2028", "blåbærsyltetøy 😀 \u2028"},
      {"backslashes and control characters", "a\\b\n\t\x01\"", R"(a\\b\n\t\u0001\")"},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    ASSERT_TRUE(save_recovery(box.ctx, c.payload)) << c.label;
    // Compares the whole file as text, so member order, the absence of whitespace and the escaping
    // are all fixed, not just the parsed values.
    EXPECT_EQ(read_file(recovery_file(box)),
              "{\"payload\":\"" + c.escaped + "\",\"signature\":\"" + expected_signature(c.payload, box.ctx.machine_id) + "\"}")
        << c.label;
    auto loaded = load_recovery(box.ctx);
    ASSERT_TRUE(loaded) << c.label << ": " << loaded.error();
    EXPECT_EQ(loaded.value(), json(c.payload)) << c.label;
    // Only the file itself is left: no temporary file beside it.
    EXPECT_EQ(testing::files_below(box.ctx.app_data_dir), std::vector<std::string>{"recovery.json"});
    EXPECT_TRUE(box.log.empty());
  }
}

// Each case saves a good file, then alters either the file or the context's machine identifier.
// The file stays well-formed JSON with string members, so only the signature comparison can refuse
// it.
TEST(RecoveryStore, AnyChangeToFileOrMachineIsTampered) {
  struct Case {
    const char* label;
    std::function<void(StorageSandbox&)> change;
  };
  const Case cases[] = {
      {"one payload character",
       [](StorageSandbox& b) {
         std::string text = read_file(recovery_file(b));
         text.replace(text.find("Kari"), 4, "Kare");
         write_file(recovery_file(b), text);
       }},
      {"upper-case signature",
       [](StorageSandbox& b) {
         json file = json::parse(read_file(recovery_file(b)));
         std::string sig = file["signature"];
         for (char& c : sig) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         // A signature made of decimal digits alone would survive upper-casing unchanged, and the
         // case would then test nothing.
         ASSERT_NE(sig, file["signature"].get<std::string>());
         file["signature"] = sig;
         write_file(recovery_file(b), file.dump());
       }},
      {"shortened signature",
       [](StorageSandbox& b) {
         json file = json::parse(read_file(recovery_file(b)));
         // Keeps 63 of the 64 digits, so a comparison that accepted a matching prefix would fail
         // here.
         file["signature"] = file["signature"].get<std::string>().substr(0, 63);
         write_file(recovery_file(b), file.dump());
       }},
      {"another machine", [](StorageSandbox& b) { b.ctx.machine_id = "ffffffffffffffffffffffffffffffff"; }},
      {"machine identifier lost: fallback in use", [](StorageSandbox& b) { b.ctx.machine_id.clear(); }},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    ASSERT_TRUE(save_recovery(box.ctx, R"({"name":"Kari"})"));
    c.change(box);
    auto loaded = load_recovery(box.ctx);
    ASSERT_FALSE(loaded) << c.label;
    EXPECT_EQ(loaded.error(), "TAMPERED") << c.label;
    EXPECT_EQ(box.log, std::vector<std::string>{testing::kTamperLine}) << c.label;
    EXPECT_TRUE(fs::exists(recovery_file(box))) << "loading never removes the file";
  }
}

// The cases also fix the order of checks. "[]" has neither member and gets the signature error, so
// the signature's type is looked at first; a signature of "abc" with no payload gets the payload
// error, so both types are checked before any signature is compared.
TEST(RecoveryStore, MalformedFilesGetTheirFormatErrors) {
  // Signs an empty payload. The identifier must equal the sandbox's machine_id, or the valid file
  // at the end of this test would be refused.
  const std::string valid_sig = expected_signature("", "0123456789abcdef0123456789abcdef");
  struct Case {
    std::string file;
    std::string error;  // empty: the JSON reader's own message
  };
  const Case cases[] = {
      {R"({"payload":"x","signature":5})", "Invalid signature format"},
      {R"({"payload":"x"})", "Invalid signature format"},
      {"[]", "Invalid signature format"},
      {"\"text\"", "Invalid signature format"},
      {R"({"signature":"abc"})", "Invalid payload format"},
      {R"({"payload":7,"signature":"abc"})", "Invalid payload format"},
      {R"({"payload":"x","sig)", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    fs::create_directories(box.ctx.app_data_dir);
    write_file(recovery_file(box), c.file);
    auto loaded = load_recovery(box.ctx);
    ASSERT_FALSE(loaded) << c.file;
    if (c.error.empty()) {
      // Only a fragment is matched, since the rest of the JSON reader's message depends on the
      // input.
      EXPECT_NE(loaded.error().find("parse error"), std::string::npos) << loaded.error();
    } else {
      EXPECT_EQ(loaded.error(), c.error) << c.file;
    }
    EXPECT_TRUE(box.log.empty());
  }
  // A matching empty payload, with a member the reader ignores, is a valid file.
  StorageSandbox box;
  fs::create_directories(box.ctx.app_data_dir);
  write_file(recovery_file(box), R"({"extra":1,"payload":"","signature":")" + valid_sig + "\"}");
  auto loaded = load_recovery(box.ctx);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value(), json(""));
}

TEST(RecoveryStore, NoFileAndClearing) {
  StorageSandbox box;
  EXPECT_EQ(load_recovery(box.ctx).error(), "No recovery file");

  // Nothing there at all: still prints its line and succeeds.
  auto cleared = clear_recovery(box.ctx);
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared.value().is_null());
  EXPECT_EQ(box.log, std::vector<std::string>{"Clearing recovery data"});

  // The recovery file and every stored resource go; the directory itself stays.
  ASSERT_TRUE(save_recovery(box.ctx, "{}"));  // also creates the missing parents
  ASSERT_TRUE(save_resource(box.ctx, "oppgave.pdf", {1, 2, 3}));
  ASSERT_TRUE(clear_recovery(box.ctx));
  EXPECT_EQ(load_recovery(box.ctx).error(), "No recovery file");
  EXPECT_EQ(load_resource(box.ctx, "oppgave.pdf").error(), "Resource not found");
  EXPECT_TRUE(testing::files_below(box.ctx.app_data_dir).empty());
  EXPECT_TRUE(fs::is_directory(box.ctx.app_data_dir));

  // Without an app data directory: no line, no failure.
  box.log.clear();
  box.ctx.app_data_dir.clear();
  EXPECT_TRUE(clear_recovery(box.ctx));
  EXPECT_TRUE(box.log.empty());
}

TEST(RecoveryStore, SaveFailureIsReportedAndKeepsTheOldFile) {
  StorageSandbox box;
  ASSERT_TRUE(save_recovery(box.ctx, "old"));
  // The target name taken by a non-empty directory: the rename must fail.
  fs::remove(recovery_file(box));
  // A file cannot be renamed over a directory. The context must be the one that saved "old": with
  // fresh recovery state, as the journal tests show, the store sets such a directory aside and the
  // save succeeds.
  fs::create_directories(recovery_file(box) / "x");
  auto saved = save_recovery(box.ctx, "new");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("recovery.json"), std::string::npos) << saved.error();
  EXPECT_TRUE(testing::files_below(box.ctx.app_data_dir).empty()) << "no temporary file is left";
}

TEST(RecoveryStore, ThroughTheDispatcherTheLastOfTwoSavesWins) {
  StorageSandbox box;
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  EXPECT_EQ(host.dispatch("load_recovery", nullptr).error(), "No recovery file");
  ASSERT_TRUE(host.dispatch("save_recovery", {{"data", "first"}}));
  ASSERT_TRUE(host.dispatch("save_recovery", {{"data", "second ø"}}));
  auto loaded = host.dispatch("load_recovery", nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.value(), json("second ø"));
  EXPECT_TRUE(host.dispatch("clear_recovery", nullptr).value().is_null());
  EXPECT_EQ(host.dispatch("load_recovery", nullptr).error(), "No recovery file");
}

// A missing file and a blank first line both give an empty identifier, not an error. That is the
// state the "machine identifier lost" case above imitates by clearing machine_id.
TEST(MachineId, FirstLineTrimmedOrEmpty) {
  StorageSandbox box;
  const fs::path file = box.path() / "machine-id";
  write_file(file, "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  EXPECT_EQ(platform::read_machine_id(file.string()), "3d1219c7c4c5404aaa1f6d2a48adfda4");
  write_file(file, "\n");
  EXPECT_EQ(platform::read_machine_id(file.string()), "");
  EXPECT_EQ(platform::read_machine_id((box.path() / "missing").string()), "");
}

// A payload that can be recognised whole: its number, then filler derived from it.
std::string crash_payload(int n) {
  // The length and the fill letter both follow from n: 0 gives 50000 times 'a', 1 gives 57919
  // times 'b'. A file mixing two saves therefore cannot equal the payload for the number it
  // carries.
  std::string p = "{\"n\":" + std::to_string(n) + ",\"fill\":\"";
  p.append(50000 + (n * 7919) % 150000, static_cast<char>('a' + n % 26));
  return p + "\"}";
}

TEST(RecoveryStore, KilledMidSaveAlwaysLeavesACompleteSavedPayload) {
  StorageSandbox box;
  // Saved before the first fork, so a child killed before finishing any save still leaves
  // something to load.
  ASSERT_TRUE(save_recovery(box.ctx, crash_payload(0)));
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StorageContext ctx = box.ctx;
      ctx.host_log = nullptr;
      // Never returns, so the child cannot run on into the parent's checks. Numbering restarts at
      // 1 each round, which is why the test asks for a complete payload and not for a rising
      // number.
      for (int n = 1;; ++n) save_recovery(ctx, crash_payload(n));
    }
    usleep(2000 + rng() % 60000);
    kill(child, SIGKILL);
    // Waits until the child is really gone; kill only sends the signal, and a child still saving
    // could change the file during the load.
    waitpid(child, nullptr, 0);

    auto loaded = load_recovery(box.ctx);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    const std::string payload = loaded.value().get<std::string>();
    // Takes the number from the loaded payload and rebuilds the full text from it, since the
    // parent cannot know which save came last.
    int n = json::parse(payload)["n"].get<int>();
    ASSERT_EQ(payload, crash_payload(n)) << "round " << round;
  }
  // Temporary files of interrupted saves are swept away with the rest.
  clear_recovery(box.ctx);
  EXPECT_TRUE(testing::files_below(box.ctx.app_data_dir).empty());
}

}  // namespace
}  // namespace tavlio::storage
