// tavlio-check and the receipts of deliveries sent on to the school's folder: shown
// where one lies beside a record, absent from the table where none does, and a
// receipt of another delivery is a remark.
#include "check_test_support.h"
#include "delivery/outbox.h"
#include "platform/child_process.h"

namespace tavlio::check {
namespace {

using storage::testing::StorageSandbox;
using testing::at;
using testing::deliver;
using testing::LogBuilder;
using testing::ojson;
using testing::run_check;
namespace fs = std::filesystem;

// Types `words` from 09:00:00 on, 180 ms a character, and exports it: "Hei" gives inputs at 180,
// 360 and 540 ms, so the record is stamped 60.54 s after the start. Keep `words` ASCII: type_text
// adds one byte per entry, and half a UTF-8 character makes the JSON dump throw.
fs::path delivered(StorageSandbox& box, const std::string& name, const std::string& words) {
  LogBuilder log;
  double t = at(0);
  log.init(t).type_text(t, words, 180);
  return deliver(box.ctx, name, log);
}

// A receipt counts as the record's own when it carries this value; the foreign receipt below
// differs from the real one in its hash.
std::string hash_of(const fs::path& record) { return ojson::parse(storage::testing::read_file(record))["hash"]; }

// The receipt as the program writes it.
void receipt(const fs::path& record, const std::string& hash, const std::string& delivered_at) {
  delivery::QueuedDelivery d;
  d.id = record.stem().string();
  d.files = {record.filename().string()};
  d.hash = hash;
  d.queued_at = "2026-12-17T10:30:58+01:00";
  d.receipt = record.parent_path() / delivery::receipt_file_name(d.id);
  // An empty `delivered_at` leaves `sent` empty, which the checker shows as waiting.
  if (!delivered_at.empty()) d.sent.push_back({d.files[0], {d.files[0], 201, 100}});
  // A failed ASSERT leaves just this helper, which must return void for it; the calling test goes
  // on.
  ASSERT_EQ(delivery::write_receipt(d, "https://sky.skole.no/dav/", delivered_at), "");
}

TEST(CheckUploadReceipt, EachRecordShowsWhetherTheSchoolConfirmedIt) {
  StorageSandbox box;
  const fs::path kari = delivered(box, "Kari Nordmann", "Hei");
  const fs::path ola = delivered(box, "Ola Åsen", "God dag");
  const fs::path per = delivered(box, "Per Berg", "Morn");
  receipt(kari, hash_of(kari), "2026-12-17T10:31:02+01:00");
  receipt(ola, hash_of(ola), "");

  // Exit status 0 shows that neither a waiting delivery nor a missing receipt counts as a remark.
  auto table = run_check({box.ctx.desktop_dir.string()});
  EXPECT_EQ(table.exit_status, 0) << table.output;
  for (const char* part : {"Skolen", "levert 17.12. kl. 10:31", "venter"})
    EXPECT_NE(table.output.find(part), std::string::npos) << part << "\n" << table.output;

  auto lines = run_check({"--json", box.ctx.desktop_dir.string()});
  std::map<std::string, ojson> by_name;
  std::istringstream in(lines.output);
  // Lines that don't start with a brace are skipped, so other output can't break the parsing.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') by_name[ojson::parse(line)["name"]] = ojson::parse(line)["upload"];
  EXPECT_EQ(by_name["Kari Nordmann"]["state"], "delivered");
  EXPECT_EQ(by_name["Kari Nordmann"]["delivered"], "2026-12-17T10:31:02+01:00");
  EXPECT_EQ(by_name["Kari Nordmann"]["server"], "https://sky.skole.no/dav/");
  EXPECT_EQ(by_name["Ola Åsen"]["state"], "waiting");
  // operator[] gives null for an absent key, so a record without a receipt reads as null here.
  EXPECT_TRUE(by_name["Per Berg"].is_null());
  (void)per;
}

TEST(CheckUploadReceipt, NoReceiptsNoColumnAndAForeignReceiptIsARemark) {
  StorageSandbox box;
  const fs::path kari = delivered(box, "Kari Nordmann", "Hei");
  auto plain = run_check({box.ctx.desktop_dir.string()});
  EXPECT_EQ(plain.output.find("Skolen"), std::string::npos) << plain.output;

  // A well-formed receipt in the right place, but with 64 f's as its hash.
  receipt(kari, std::string(64, 'f'), "2026-12-17T10:31:02+01:00");
  auto foreign = run_check({box.ctx.desktop_dir.string()});
  EXPECT_EQ(foreign.exit_status, 1) << foreign.output;
  EXPECT_NE(foreign.output.find("Kvitteringen ved siden av hører til en annen innlevering"), std::string::npos) << foreign.output;
}

}  // namespace
}  // namespace tavlio::check
