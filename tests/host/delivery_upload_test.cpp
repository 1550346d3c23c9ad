// Deliveries sent on to the school's WebDAV folder, against a real Apache with
// mod_dav over TLS: the bytes that arrive, the names on the server, and what each
// fault does to the local files, the queue and the student's status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "delivery/delivery_profile.h"
#include "delivery/delivery_service.h"
#include "delivery/webdav_client.h"
#include "storage/exam_room.h"
#include "webdav_rig.h"

namespace tavlio::delivery {
namespace {
namespace fs = std::filesystem;
using testing::file_bytes;
using testing::WebDavServer;

// The same size and seed give the same bytes in every run, as the standard fixes the output of
// mt19937. The data holds zero bytes and line breaks, so a transfer that treats it as text would
// show up.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// Replaces an existing file; the folder must already be there. Binary mode keeps line breaks as
// they are.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One server for the whole file (starting Apache with fresh certificates takes a
// second); stopped when the tests end.
WebDavServer& server() {
  // Built at the first call and shared from then on, so files sent by one test are still in the
  // server's folders for the next. Tests that reuse a name remove it first.
  static WebDavServer s;
  return s;
}

// Polls every 50 ms on the steady clock, so a change of the system time can't cut the wait short.
// `check` runs many times and must bear that; it runs once more after the deadline, so a condition
// met during the last sleep still counts.
template <typename Check>
bool wait_for(Check check, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return check();
}

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(local_.create("tavlio-upload-").empty()); }
  // The name here is just the local one; upload_file is given the name on the server separately. A
  // second call with the same name replaces the file.
  fs::path local(const std::string& name, const std::string& bytes) {
    write_bytes(local_.path() / name, bytes);
    return local_.path() / name;
  }
  platform::TempDir local_;
};

TEST_F(UploadTest, AFileArrivesByteForByteUnderItsOwnNameAndIsCheckedBackBySize) {
  const std::string bytes = random_bytes(3 << 20, 1);
  // Unescaped, the "#" would start a fragment and cut the address off there; the space and the
  // Norwegian letters need escaping as well.
  const std::string name = "Åse Øyen #1_Oppgave_0a1b2c3d4e5f.tavlio";  // escaped in the address
  UploadOutcome out = upload_file(server().target("dav"), local("record", bytes), name);
  ASSERT_TRUE(out.delivered) << out.message;
  EXPECT_EQ(out.http_status, 201);
  EXPECT_EQ(out.remote_name, name);
  EXPECT_EQ(out.requests, 2);  // the PUT and the size read back
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print up to 3 MB of random bytes on a
  // failure.
  EXPECT_TRUE(file_bytes(server().folder("dav") / name) == bytes) << "bytes differ";
}

TEST_F(UploadTest, ANameAlreadyTakenIsNeverOverwritten) {
  const std::string mine = "mine", theirs = "someone else's file";
  // Must be in place before the upload: it occupies the first candidate name and so forces the
  // "-2" that is expected below.
  write_bytes(server().folder("open") / "Kari_Oppgave_111111111111.docx", theirs);
  UploadOutcome out = upload_file(server().target("open"), local("a", mine), "Kari_Oppgave_111111111111.docx");
  ASSERT_TRUE(out.delivered) << out.message;
  EXPECT_EQ(out.remote_name, "Kari_Oppgave_111111111111-2.docx");
  EXPECT_TRUE(file_bytes(server().folder("open") / "Kari_Oppgave_111111111111.docx") == theirs) << "bytes differ";
  EXPECT_TRUE(file_bytes(server().folder("open") / "Kari_Oppgave_111111111111-2.docx") == mine) << "bytes differ";

  // The same file sent again (an answer lost on the way back): found, not copied.
  UploadOutcome again = upload_file(server().target("open"), local("a", mine), "Kari_Oppgave_111111111111.docx");
  ASSERT_TRUE(again.delivered) << again.message;
  // The first name still holds the other file, so the search goes on to "-2", finds the same
  // content there and answers with that name instead of going on to "-3".
  EXPECT_EQ(again.remote_name, "Kari_Oppgave_111111111111-2.docx");
  EXPECT_FALSE(fs::exists(server().folder("open") / "Kari_Oppgave_111111111111-3.docx"));
}

TEST(UploadSettings, FolderAddressesMustBeHttpsWithoutCredentials) {
  const std::pair<const char*, bool> cases[] = {
      {"https://sky.skole.no/public.php/webdav/", true},
      {"https://sky.skole.no", true},
      {"http://sky.skole.no/dav/", false},
      {"https://user:pw@sky.skole.no/dav/", false},
      {"https:///dav/", false},
      {"https://sky.skole.no/dav/?x=1", false},
      {"https://sky skole.no/", false},
      {"ftp://sky.skole.no/", false},
  };
  // An empty text means that the address is accepted; otherwise the text tells what is wrong with
  // it.
  for (const auto& [url, fine] : cases) EXPECT_EQ(folder_url_problem(url).empty(), fine) << url;
  // Attempt 1 is the name itself. Later attempts put the number before the last extension, so
  // "a.b.docx" at attempt 3 gives "a.b-3.docx", and a name without an extension gets it at the
  // end.
  EXPECT_EQ(candidate_name("a.tavlio", 1), "a.tavlio");
  EXPECT_EQ(candidate_name("a.b.docx", 3), "a.b-3.docx");
  EXPECT_EQ(candidate_name("noext", 2), "noext-2");
}

// ---- the queue and its faults ----

// A delivery as export leaves it: the record and the document on the Desktop. Small
// by default, so a whole upload fits in the buffers of the slow server.
struct Desk {
  platform::TempDir root;
  // Only `desktop` is created below; `outbox` is left for the service to make, as on a first run.
  fs::path desktop, outbox;
  // Both files share one stem, which also names the folder in the outbox and the receipt. Its last
  // twelve characters are the start of `hash`, so change them together.
  std::string record = "Kari_Nordmann_Oppgave_a1b2c3d4e5f6.tavlio";
  std::string document = "Kari_Nordmann_Oppgave_a1b2c3d4e5f6.docx";
  std::string record_bytes, document_bytes;
  // 12 + 52 = 64 characters. The first six, a1b2c3, are the code that the status is expected to
  // show.
  std::string hash = "a1b2c3d4e5f6" + std::string(52, '7');

  // The document uses the next seed, so a mix-up of the two files would show in the byte
  // comparison. A failure throws, as gtest's ASSERT macros can't be used in a constructor.
  explicit Desk(std::size_t record_size = 48 * 1024, unsigned seed = 7) {
    if (!root.create("tavlio-desk-").empty()) throw std::runtime_error("no temp dir");
    desktop = root.path() / "Desktop";
    outbox = root.path() / "data" / "outbox";
    fs::create_directories(desktop);
    record_bytes = random_bytes(record_size, seed);
    document_bytes = random_bytes(16 * 1024, seed + 1);
    write_bytes(desktop / record, record_bytes);
    write_bytes(desktop / document, document_bytes);
  }
  // Compares with the copies kept in memory, so a local file that was changed, cut short or
  // removed by the sending is noticed.
  bool intact() const { return file_bytes(desktop / record) == record_bytes && file_bytes(desktop / document) == document_bytes; }
  // With exceptions off, text that isn't valid JSON gives a discarded value instead of throwing
  // from the parser.
  json receipt() const {
    return json::parse(file_bytes(desktop / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6.kvittering.json"), nullptr, false);
  }
};

// The school's setting as the service reads it, changed by the test.
struct Setting {
  // Guards `target` and `log`, which the running service and the test both use. The callbacks from
  // settings() hold `this`, so a Setting must be declared before its DeliveryService and so
  // outlive it.
  std::mutex mutex;
  DavTarget target;
  std::vector<std::string> log;
  void set(const DavTarget& t) {
    std::lock_guard lock(mutex);
    target = t;
  }
  // Counts the attempts that failed by the words "not sent" in the service's log lines; if that
  // wording changes, the waits built on this count run out.
  int failures() {
    std::lock_guard lock(mutex);
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [](auto& l) { return l.find("not sent") != std::string::npos; }));
  }
  std::string all_log() {
    std::lock_guard lock(mutex);
    std::string out;
    for (auto& l : log) out += l + "\n";
    return out;
  }
  ServiceSettings settings(const fs::path& outbox) {
    ServiceSettings s;
    s.outbox_dir = outbox;
    // The service gets a callback and not a fixed target, so a password, certificate or folder
    // mended by the test reaches a service that is already running.
    s.target = [this] {
      std::lock_guard lock(mutex);
      return Result<DavTarget>::ok(target);
    };
    // Short waits, from 200 ms up to one second, let a test see repeated failures within its time
    // limit.
    s.first_retry = std::chrono::milliseconds(200);
    s.longest_retry = std::chrono::milliseconds(1000);
    s.log = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      log.push_back(line);
    };
    return s;
  }
};

struct FaultRow {
  const char* fault;
  std::string folder;                  // where the delivery goes
  // Both callbacks run with Setting's mutex already held, so they write `target` directly. Calling
  // set(), failures() or all_log() from them would lock the same mutex twice.
  std::function<void(Setting&)> make;  // the fault
  std::function<void(Setting&)> mend;  // the fault gone
  const char* remote_suffix;           // how the record is named on the server
};

TEST(DeliveryFaults, LocalFilesStayTheStudentSeesTheTruthAndTheDeliveryArrivesOnceTheFaultIsGone) {
  WebDavServer& dav = server();
  const std::vector<FaultRow> rows = {
      {"server down", "dav", [&](Setting&) { dav.stop(); }, [&](Setting&) { ASSERT_TRUE(dav.start()); }, ""},
      {"wrong password (401)", "dav", [](Setting& s) { s.target.password = "wrong"; },
       [](Setting& s) { s.target.password = "drop-secret"; }, ""},
      {"forbidden (403)", "forbidden", [](Setting&) {}, [&](Setting& s) { s.target = dav.target("open"); }, ""},
      {"certificate not trusted", "dav", [&](Setting& s) { s.target.ca_file = dav.other_ca_file().string(); },
       [&](Setting& s) { s.target.ca_file = dav.ca_file().string(); }, ""},
      {"very slow server (each upload waits 3 s)", "slow", [](Setting&) {}, [](Setting&) {}, ""},
      {"name already taken", "open",
       [&](Setting&) { write_bytes(dav.folder("open") / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6.tavlio", "an older file"); },
       [](Setting&) {}, "-2"},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    Desk desk;
    Setting setting;
    setting.set(dav.target(row.folder));
    // The server's folders outlive a row, and a leftover file would push the next delivery to
    // another name. The forbidden row ends up in "open", and the last row, which uses that folder,
    // clears it here before placing its own older file.
    for (const std::string& name : {desk.record, desk.document}) fs::remove(dav.folder(row.folder) / name);
    fs::remove(dav.folder(row.folder) / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6-2.tavlio");
    {
      // The fault is in place before the service starts, so the first attempt already meets it.
      std::lock_guard lock(setting.mutex);
      row.make(setting);
    }
    DeliveryService service(setting.settings(desk.outbox));
    ASSERT_EQ(service.enqueue(desk.desktop, {desk.record, desk.document}, desk.hash), "");

    // The slow server and the taken name need no mending: the delivery goes through by itself, and
    // waiting for two failures would only run into the time limit.
    const bool recovers_alone =
        std::string(row.fault).find("slow") != std::string::npos || std::string(row.fault).find("taken") != std::string::npos;
    if (!recovers_alone) {
      // The second failure proves that the service tries again without being asked.
      ASSERT_TRUE(wait_for([&] { return setting.failures() >= 2; }, std::chrono::seconds(30))) << setting.all_log();
      EXPECT_EQ(service.status(desk.record)["state"], "waiting");
      EXPECT_EQ(desk.receipt()["state"], "waiting");
      EXPECT_TRUE(fs::exists(desk.outbox / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6" / desk.record));
      // The lock ends with this block. It must be free before the waiting below, since the service
      // needs it to read the target and to log.
      std::lock_guard lock(setting.mutex);
      row.mend(setting);
    }
    // Asks for an attempt at once, so the test needn't sit out the current retry wait.
    service.retry_now();
    ASSERT_TRUE(service.wait_until_idle(std::chrono::seconds(60))) << setting.all_log();

    const json status = service.status(desk.record);
    EXPECT_EQ(status["state"], "delivered");
    EXPECT_EQ(status["code"], "a1b2c3");
    EXPECT_TRUE(desk.intact());
    // Mending the forbidden row moves the target to "open", so the folder to look in follows the
    // present target and not the row.
    const std::string folder = setting.target.folder_url.find("/open/") != std::string::npos ? "open" : row.folder;
    const std::string remote = std::string("Kari_Nordmann_Oppgave_a1b2c3d4e5f6") + row.remote_suffix + ".tavlio";
    EXPECT_TRUE(file_bytes(dav.folder(folder) / remote) == desk.record_bytes) << "bytes differ";
    EXPECT_TRUE(file_bytes(dav.folder(folder) / desk.document) == desk.document_bytes) << "bytes differ";
    // A "-2" file here would mean that the record was uploaded again while the slow server was
    // still working on the first copy.
    if (std::string(row.fault).find("slow") != std::string::npos) {
      EXPECT_FALSE(fs::exists(dav.folder(folder) / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6-2.tavlio")) << "sent twice";
    }
    const json receipt = desk.receipt();
    EXPECT_EQ(receipt["state"], "delivered");
    EXPECT_EQ(receipt["hash"], desk.hash);
    EXPECT_EQ(receipt["server"], setting.target.folder_url);
    // The record was queued first, so it is entry 0. The receipt must give the name used on the
    // server, "-2" included, and not the local one.
    EXPECT_EQ(receipt["files"][0]["remote"], remote);
    EXPECT_FALSE(fs::exists(desk.outbox / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6")) << "left in the outbox";
    // The password reaches the server and nothing else.
    EXPECT_EQ(setting.all_log().find("drop-secret"), std::string::npos);
    EXPECT_EQ(file_bytes(desk.desktop / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6.kvittering.json").find("drop-secret"),
              std::string::npos);
  }
}

TEST(DeliveryFaults, AFullServerDiskAnswers507AndTheDeliveryWaitsUntilThereIsRoom) {
  WebDavServer& dav = server();
  if (!dav.make_full_disk()) GTEST_SKIP() << "a small file system for 507 needs a loop mount (root)";
  Desk desk;
  Setting setting;
  setting.set(dav.target("full"));
  DeliveryService service(setting.settings(desk.outbox));
  ASSERT_EQ(service.enqueue(desk.desktop, {desk.record, desk.document}, desk.hash), "");
  ASSERT_TRUE(wait_for([&] { return setting.failures() >= 2; }, std::chrono::seconds(30)));
  EXPECT_NE(setting.all_log().find("HTTP 507"), std::string::npos) << setting.all_log();
  EXPECT_EQ(service.status(desk.record)["state"], "waiting");
  EXPECT_TRUE(desk.intact());
  // Room is made before the retry; the same service and the same queued job then carry on.
  dav.free_disk();
  service.retry_now();
  ASSERT_TRUE(service.wait_until_idle(std::chrono::seconds(30))) << setting.all_log();
  EXPECT_TRUE(file_bytes(dav.folder("full") / desk.record) == desk.record_bytes) << "bytes differ";
}

TEST(DeliveryFaults, AConnectionCutMidUploadLeavesNoHalfFileAndTheRetryCompletesIt) {
  WebDavServer& dav = server();
  // 2 << 20 is 2,097,152 bytes; at the 524,288 bytes a second set below, the record takes four
  // seconds.
  Desk desk(2 << 20, 11);
  for (const std::string& name : {desk.record, desk.document}) fs::remove(dav.folder("dav") / name);
  Setting setting;
  DavTarget slow_sender = dav.target("dav");
  slow_sender.send_limit_bytes_per_second = 512 * 1024;  // four seconds for the record
  setting.set(slow_sender);
  DeliveryService service(setting.settings(desk.outbox));
  ASSERT_EQ(service.enqueue(desk.desktop, {desk.record, desk.document}, desk.hash), "");
  // After 1.5 of those four seconds the server dies, well inside the record's transfer. Raise the
  // size or lower the limit if this pause grows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  dav.kill();
  ASSERT_TRUE(wait_for([&] { return setting.failures() >= 1; }, std::chrono::seconds(30)));
  // The final name must stay free until the whole file has arrived, or the retry would find it
  // taken by a half copy.
  EXPECT_FALSE(fs::exists(dav.folder("dav") / desk.record)) << "a half file under the delivery's name";
  EXPECT_EQ(service.status(desk.record)["state"], "waiting");
  ASSERT_TRUE(dav.start());
  service.retry_now();
  ASSERT_TRUE(service.wait_until_idle(std::chrono::seconds(60))) << setting.all_log();
  EXPECT_TRUE(file_bytes(dav.folder("dav") / desk.record) == desk.record_bytes) << "bytes differ";
  EXPECT_TRUE(desk.intact());
}

TEST(DeliveryFaults, AProgramKilledDuringTheUploadSendsTheDeliveryAtItsNextStart) {
  WebDavServer& dav = server();
  Desk desk(2 << 20, 13);
  for (const std::string& name : {desk.record, desk.document}) fs::remove(dav.folder("dav") / name);
  DavTarget slow_sender = dav.target("dav");
  // At 262,144 bytes a second the record needs eight seconds, so the kill about two seconds after
  // queueing lands in mid-upload.
  slow_sender.send_limit_bytes_per_second = 256 * 1024;
  // server() was called before the fork, so both processes know the same running Apache.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // the program: queues the delivery and is killed while it sends
    Setting setting;
    setting.set(slow_sender);
    DeliveryService service(setting.settings(desk.outbox));
    service.enqueue(desk.desktop, {desk.record, desk.document}, desk.hash);
    // Just keeps the child alive until it is killed. Should the time run out, _exit skips the
    // destructors of static objects, so the child doesn't take down the server that the parent
    // still uses.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(0);
  }
  const fs::path job = desk.outbox / "Kari_Nordmann_Oppgave_a1b2c3d4e5f6" / "job.json";
  // The result is kept and asserted after the kill and waitpid; an ASSERT here would leave the
  // test with the child still running.
  const bool queued = wait_for([&] { return fs::exists(job); }, std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(queued);
  EXPECT_FALSE(fs::exists(dav.folder("dav") / desk.record));

  Setting setting;  // the next start of the program
  setting.set(dav.target("dav"));
  // Nothing is queued this time: the service must find the job in the outbox by itself. The target
  // has no speed limit now.
  DeliveryService service(setting.settings(desk.outbox));
  ASSERT_TRUE(service.wait_until_idle(std::chrono::seconds(60))) << setting.all_log();
  EXPECT_TRUE(file_bytes(dav.folder("dav") / desk.record) == desk.record_bytes) << "bytes differ";
  EXPECT_TRUE(file_bytes(dav.folder("dav") / desk.document) == desk.document_bytes) << "bytes differ";
  EXPECT_EQ(desk.receipt()["state"], "delivered");
  EXPECT_TRUE(desk.intact());
}

TEST(DeliveryProfile, TheDeliveryKeyIsCheckedAndThePageNeverSeesThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"url":"https://sky.skole.no/dav/","user":"TOKEN","password":"pw"})", ""},
      {R"({"url":"https://sky.skole.no/dav/"})", ""},
      {R"({"url":"http://sky.skole.no/dav/"})", "https://"},
      {R"({"user":"TOKEN"})", "mangler «url»"},
      {R"({"url":"https://sky.skole.no/","folder":"x"})", "ukjent nøkkel: «folder»"},
      {R"({"url":"https://sky.skole.no/","password":"pw"})", "krever «user»"},
      {R"({"url":"https://sky.skole.no/","user":5})", "«user» må være en tekst"},
      {R"("https://sky.skole.no/")", "må være et objekt"},
  };
  // An empty second field marks a setting that must be accepted; otherwise it is a part of the
  // message expected. A password without a user is refused, while an address alone is enough.
  for (const auto& [text, fault] : cases) {
    const std::string found = delivery_setting_fault(json::parse(text));
    if (std::string(fault).empty()) EXPECT_EQ(found, "") << text;
    else
      EXPECT_NE(found.find(fault), std::string::npos) << text << " gave " << found;
  }
  // Just the address is left for the page; the user name is dropped along with the password.
  const json page = delivery_setting_for_page(json::parse(cases[0].first));
  EXPECT_EQ(page, json({{"url", "https://sky.skole.no/dav/"}}));

  // The profile as the page loads it, and as the sender reads it.
  platform::TempDir dir;
  ASSERT_EQ(dir.create("tavlio-profile-"), "");
  const fs::path file = dir.path() / "profile.json";
  write_bytes(file, R"({"name":"Norsk","spellCheck":false,"prediction":false,"dictionary":false,"readAloud":false,)"
                    R"("sites":[],"languages":["nb"],"delivery":)" +
                        std::string(cases[0].first) + "}");
  CommandResult loaded = storage::load_exam_profile(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value()["delivery"], page);
  EXPECT_EQ(loaded.value().dump().find("\"pw\""), std::string::npos);
  // The same file read the other way: the sender does get the user and the password that the
  // page's copy lacks.
  Result<DavTarget> target = delivery_target_from_profile(file);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target.value().user, "TOKEN");
  EXPECT_EQ(target.value().password, "pw");
  // The rest of the profile is unchanged, so it is the http address that makes both readers refuse
  // the whole file.
  write_bytes(file, R"({"name":"Norsk","spellCheck":false,"prediction":false,"dictionary":false,"readAloud":false,)"
                    R"("sites":[],"languages":["nb"],"delivery":{"url":"http://x/"}})");
  EXPECT_FALSE(storage::load_exam_profile(file));
  EXPECT_FALSE(delivery_target_from_profile(file));
}

}  // namespace
}  // namespace tavlio::delivery
