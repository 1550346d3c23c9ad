// The recovery journal: saves as changes, folding, tampering, unusable files set
// aside, and kills at any moment.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/host.h"
#include "page_session_model.h"
#include "storage/recovery_journal.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

using tavlio::testing::PageSessionModel;
using testing::files_below;
using testing::read_file;
using testing::StorageSandbox;
using testing::write_file;

fs::path recovery_file(const StorageContext& ctx) { return ctx.app_data_dir / "recovery.json"; }
fs::path journal_file(const StorageContext& ctx) { return ctx.app_data_dir / "recovery.journal"; }

// The first save of a run is whole, the others are changes, as the page saves.
struct PageDriver {
  PageSessionModel page;
  bool saved_once = false;

  CommandResult save(const StorageContext& ctx) {
    CommandResult r =
        saved_once ? append_recovery(ctx, page.saved_timestamp(), page.change_text()) : save_recovery(ctx, page.whole_payload());
    if (r) {
      page.mark_saved();
      saved_once = true;
    }
    return r;
  }
};

std::vector<std::string> journal_lines(const StorageContext& ctx) {
  std::vector<std::string> lines;
  std::string text = read_file(journal_file(ctx));
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(text.substr(pos, end - pos));
  return lines;
}

void write_lines(const StorageContext& ctx, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  write_file(journal_file(ctx), text);
}

// Names in the data folder that a set-aside gives.
std::vector<std::string> kept_names(const StorageContext& ctx) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(ctx.app_data_dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("recovery.unusable-", 0) == 0) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The contents of the files set aside (not their reason notes), in name order.
std::vector<std::string> kept_contents(const StorageContext& ctx) {
  std::vector<std::string> out;
  for (const std::string& name : kept_names(ctx))
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) out.push_back(read_file(ctx.app_data_dir / name));
  return out;
}

TEST(RecoveryJournal, ChangesLoadBackAsTheWholePayloadByteForByte) {
  StorageSandbox box;
  PageDriver driver;
  PageSessionModel& page = driver.page;
  std::string folded_file;  // recovery.json right after a fold
  std::string payload_at_fold;
  for (int i = 0; i < 900; ++i) {
    page.type_next();
    if (i == 40) page.name = "Kari «Nordmann» \\ \"K\"";
    if (i == 80) page.language = "nn";
    if (i == 120) {
      page.pdf_names = {"oppgave 1.pdf", "ærlig.pdf"};
      page.add_entry(R"({"t":1765800020000,"event":"EXTRA_RESOURCE_ADDED","name":"ærlig.pdf"})");
    }
    if (i % 50 == 7) page.tick(5000);  // a save with nothing new but the time
    ASSERT_TRUE(driver.save(box.ctx)) << i;
    if (folded_file.empty() && i > 0 && !fs::exists(journal_file(box.ctx))) {
      folded_file = read_file(recovery_file(box.ctx));
      payload_at_fold = page.whole_payload();
    }
    if (i % 97 == 0 || i == 899) {
      auto loaded = load_recovery(box.ctx);
      ASSERT_TRUE(loaded) << loaded.error();
      ASSERT_EQ(loaded.value().get<std::string>(), page.whole_payload()) << "after input " << i;
    }
  }
  EXPECT_TRUE(box.log.empty()) << box.log.front();

  // The folded file is exactly the file a whole save of that payload writes.
  ASSERT_FALSE(folded_file.empty()) << "no fold in 900 inputs";
  StorageSandbox other;
  ASSERT_TRUE(save_recovery(other.ctx, payload_at_fold));
  EXPECT_EQ(folded_file, read_file(recovery_file(other.ctx)));

  // A new run (fresh context) loads file + journal, and its first whole save replaces both.
  StorageContext next_run = box.ctx;
  next_run.recovery.reset();
  EXPECT_EQ(load_recovery(next_run).value().get<std::string>(), page.whole_payload());
  EXPECT_EQ(append_recovery(next_run, page.saved_timestamp(), "{}").error(), kRecoveryBaseMismatch)
      << "a new run saves whole first";
  ASSERT_TRUE(save_recovery(next_run, page.whole_payload()));
  EXPECT_FALSE(fs::exists(journal_file(next_run)));
  EXPECT_EQ(files_below(box.ctx.app_data_dir), std::vector<std::string>{"recovery.json"});
}

TEST(RecoveryJournal, ChangesTheSavedPayloadCannotTakeAreRefused) {
  struct Case {
    const char* label;
    std::string whole;  // the whole save before, empty for none
    std::string base;
    std::string change;
    std::string error;
  };
  PageSessionModel page;
  const std::string whole = page.whole_payload();
  const std::string ts = page.timestamp();
  const Case cases[] = {
      {"no whole save yet", "", ts, "{}", kRecoveryBaseMismatch},
      {"another base", whole, "2026-01-01T00:00:00.000Z", "{}", kRecoveryBaseMismatch},
      {"a payload not in the page's form", "first", ts, "{}", kRecoveryBaseMismatch},
      {"splice past the end", whole, ts, R"({"htmlContent":[999,0,"x"]})", kRecoveryBaseMismatch},
      {"not JSON", whole, ts, "{\"name\":}", "Invalid recovery change: the value of name is cut short"},
      {"two lines", whole, ts, "{\n}", "Invalid recovery change: a change is one line"},
      {"unknown member", whole, ts, R"({"htmlContentX":"a"})", "Invalid recovery change: unknown member htmlContentX"},
      {"wrong type", whole, ts, R"({"name":5})", "Invalid recovery change: name is not a string"},
      {"bad splice", whole, ts, R"({"htmlContent":[-1,0,"x"]})",
       "Invalid recovery change: htmlContent is not a change [start, removed, inserted]"},
      {"names not names", whole, ts, R"({"pdfNames":[1]})", "Invalid recovery change: pdfNames holds something other than names"},
      {"log not an array", whole, ts, R"({"diffLog":{}})", "Invalid recovery change: diffLog is not an array"},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    if (!c.whole.empty()) ASSERT_TRUE(save_recovery(box.ctx, c.whole)) << c.label;
    auto r = append_recovery(box.ctx, c.base, c.change);
    ASSERT_FALSE(r) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
    EXPECT_FALSE(fs::exists(journal_file(box.ctx))) << c.label;
    if (!c.whole.empty()) EXPECT_EQ(load_recovery(box.ctx).value().get<std::string>(), c.whole) << c.label;
  }

  // After clearing there is nothing to extend.
  StorageSandbox box;
  ASSERT_TRUE(save_recovery(box.ctx, whole));
  ASSERT_TRUE(clear_recovery(box.ctx));
  EXPECT_EQ(append_recovery(box.ctx, ts, "{}").error(), kRecoveryBaseMismatch);
}

TEST(RecoveryJournal, ThroughTheDispatcher) {
  StorageSandbox box;
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  PageSessionModel page;
  ASSERT_TRUE(host.dispatch("save_recovery", {{"data", page.whole_payload()}}));
  page.mark_saved();
  page.type_next();
  auto r = host.dispatch("append_recovery", {{"base", page.saved_timestamp()}, {"change", page.change_text()}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(host.dispatch("load_recovery", nullptr).value(), json(page.whole_payload()));
  EXPECT_EQ(host.dispatch("append_recovery", {{"base", "x"}}).error(),
            "invalid args `change` for command `append_recovery`: command append_recovery missing required key change");
}

// A session of a few saves with a journal of several records.
void session_with_journal(StorageSandbox& box, PageDriver& driver) {
  for (int i = 0; i < 6; ++i) {
    driver.page.type_next();
    ASSERT_TRUE(driver.save(box.ctx));
  }
  ASSERT_EQ(journal_lines(box.ctx).size(), 6u);  // header + 5 records
}

TEST(RecoveryJournal, AnyChangeToJournalOrFileIsTampered) {
  struct Case {
    const char* label;
    std::function<void(const StorageContext&)> change;
  };
  const Case cases[] = {
      {"one record altered",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         std::size_t at = lines[3].find("\"t\":");
         lines[3][at + 5] = lines[3][at + 5] == '1' ? '2' : '1';
         write_lines(ctx, lines);
       }},
      {"a record removed",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines.erase(lines.begin() + 2);
         write_lines(ctx, lines);
       }},
      {"the first record removed",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines.erase(lines.begin() + 1);
         write_lines(ctx, lines);
       }},
      {"two records swapped",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         std::swap(lines[2], lines[3]);
         write_lines(ctx, lines);
       }},
      {"a record appended by hand",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines.push_back(R"({"record":{"htmlContent":[0,0,"juks"]},"signature":")" + std::string(64, 'a') + "\"}");
         write_lines(ctx, lines);
       }},
      {"a record copied to the end",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines.push_back(lines[2]);
         write_lines(ctx, lines);
       }},
      {"the recovery file altered",
       [](const StorageContext& ctx) {
         std::string text = read_file(recovery_file(ctx));
         text.replace(text.find("Kari"), 4, "Kare");
         write_file(recovery_file(ctx), text);
       }},
      {"another machine", [](const StorageContext&) {}},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    PageDriver driver;
    session_with_journal(box, driver);
    StorageContext next_run = box.ctx;
    next_run.recovery.reset();
    if (std::string(c.label) == "another machine") next_run.machine_id = "ffffffffffffffffffffffffffffffff";
    c.change(next_run);
    auto loaded = load_recovery(next_run);
    ASSERT_FALSE(loaded) << c.label;
    EXPECT_EQ(loaded.error(), "TAMPERED") << c.label;
    EXPECT_EQ(box.log, std::vector<std::string>{testing::kTamperLine}) << c.label;

    // The page's flow: clear, which keeps the refused files aside, then the new
    // session saves and loads as usual.
    const std::string file_bytes = read_file(recovery_file(next_run));
    const std::string journal_bytes = read_file(journal_file(next_run));
    ASSERT_TRUE(clear_recovery(next_run));
    EXPECT_EQ(kept_contents(next_run), (std::vector<std::string>{journal_bytes, file_bytes})) << c.label;  // .journal sorts first
    PageDriver fresh;
    fresh.page.add_entry(R"({"t":1765800000001,"event":"RECOVERY_TAMPER_DETECTED"})");
    for (int i = 0; i < 3; ++i) {
      fresh.page.type_next();
      ASSERT_TRUE(fresh.save(next_run)) << c.label;
    }
    EXPECT_EQ(load_recovery(next_run).value().get<std::string>(), fresh.page.whole_payload()) << c.label;
  }
}

// Damage a student or a failing disk could do. Whatever it is, no byte on disk is
// lost: what loads is restored, the rest is kept aside with its reason beside it,
// and the page is told what could not be used.
TEST(RecoveryJournal, DamagedFilesAreKeptAsideAndReported) {
  auto flip_in = [](const fs::path& p, const std::string& after) {
    std::string t = read_file(p);
    std::size_t at = t.find(after);
    ASSERT_NE(at, std::string::npos) << after;
    t[at + after.size()] ^= 0x01;
    write_file(p, t);
  };
  struct Case {
    const char* label;
    std::function<void(const StorageContext&)> damage;
    int records_loaded;  // -1: refused as tampered
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"a bit flipped in the file's text",
       [&](const StorageContext& ctx) { flip_in(recovery_file(ctx), "Kari"); },
       -1,
       {"recovery.json: signature mismatch", "recovery.journal: there is no valid recovery file beside it"}},
      {"a bit flipped in the file's signature",
       [&](const StorageContext& ctx) { flip_in(recovery_file(ctx), "\"signature\":\""); },
       -1,
       {"recovery.json: signature mismatch", "recovery.journal: there is no valid recovery file beside it"}},
      {"a bit flipped in a journal record",
       [&](const StorageContext& ctx) { flip_in(journal_file(ctx), "{\"record\":{\""); },
       -1,
       {"recovery.json: its journal failed the signature check", "recovery.journal: signature mismatch"}},
      {"a journal line that is not JSON",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines[3] = "dette er ikke JSON";
         write_lines(ctx, lines);
       },
       2,
       {"recovery.journal: line 4 is not a journal record"}},
      {"the last two records rolled back",
       [](const StorageContext& ctx) {
         auto lines = journal_lines(ctx);
         lines.resize(lines.size() - 2);
         write_lines(ctx, lines);
       },
       3,
       {"recovery.journal: rolled back: 2 of its 5 records are missing at the end"}},
      {"the whole journal removed",
       [](const StorageContext& ctx) { fs::remove(journal_file(ctx)); },
       0,
       {"recovery.head: the journal of 5 records is missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StorageSandbox box;
    PageDriver driver;
    std::vector<std::string> payloads;  // after the whole save, then after each record
    for (int i = 0; i < 6; ++i) {
      driver.page.type_next();
      ASSERT_TRUE(driver.save(box.ctx));
      payloads.push_back(driver.page.whole_payload());
    }
    StorageContext run = box.ctx;
    run.recovery.reset();
    c.damage(run);
    // Every file the next run finds, but for a recovery file that loads (its
    // payload is restored) and the head (the program's own count of records).
    std::vector<std::string> must_keep;
    for (const std::string& name : files_below(run.app_data_dir))
      if (name == "recovery.journal" || (name == "recovery.json" && c.records_loaded < 0))
        must_keep.push_back(read_file(run.app_data_dir / name));

    auto loaded = load_recovery(run);
    if (c.records_loaded < 0) {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), "TAMPERED");
    } else {
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(loaded.value().get<std::string>(), payloads[c.records_loaded]) << "what can be used is restored";
    }
    json told = recovery_set_aside(run).value();
    std::vector<std::string> reasons;
    for (const json& item : told) reasons.push_back(item["reason"]);
    EXPECT_EQ(reasons, c.reasons);

    // The page's flow: a refused file is cleared, a restored one saved whole.
    if (c.records_loaded < 0) {
      ASSERT_TRUE(clear_recovery(run));
    } else {
      ASSERT_TRUE(save_recovery(run, loaded.value().get<std::string>()));
    }
    std::vector<std::string> kept = kept_contents(run);
    for (const std::string& bytes : must_keep)
      EXPECT_NE(std::find(kept.begin(), kept.end(), bytes), kept.end()) << "lost: " << bytes.substr(0, 80);
    // Each kept file has its reason beside it, and the log names it.
    for (const std::string& name : kept_names(run))
      if (name.compare(name.size() - 4, 4, ".txt") != 0) {
        ASSERT_TRUE(fs::exists(run.app_data_dir / (name + ".txt"))) << name;
        const std::string note = read_file(run.app_data_dir / (name + ".txt"));
        EXPECT_NE(std::find_if(c.reasons.begin(), c.reasons.end(), [&](const std::string& r) { return note == r + "\n"; }),
                  c.reasons.end())
            << note;
      }
    EXPECT_EQ(kept_contents(run).size(), c.reasons.size());
  }
}

// Runs `check` as an unprivileged user when the tests run as root (root reads
// any file), so that a file without read permission really cannot be read.
void as_ordinary_user(const fs::path& tree, const std::function<bool()>& check) {
  if (geteuid() != 0) {
    ASSERT_TRUE(check());
    return;
  }
  for (auto& e : fs::recursive_directory_iterator(tree)) (void)::lchown(e.path().c_str(), 65534, 65534);
  (void)::chown(tree.c_str(), 65534, 65534);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST(RecoveryJournal, UnusableFilesAreKeptAsideAndTheNewSessionSaves) {
  struct Case {
    const char* label;
    const char* target;  // which file is spoiled
    std::function<void(const fs::path&)> spoil;
    bool file_loads;  // load still answers the recovery file's payload (a bad journal)
  };
  auto truncate_half = [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); };
  auto flip_a_quote = [](const fs::path& p) {
    std::string t = read_file(p);
    t[t.find('"', 2)] ^= 0x01;  // '"' becomes '#': the JSON no longer parses
    write_file(p, t);
  };
  auto unreadable = [](const fs::path& p) { fs::permissions(p, fs::perms::none); };
  auto directory = [](const fs::path& p) {
    fs::remove(p);
    fs::create_directories(p / "inside");
    write_file(p / "inside" / "a", "a");
  };
  auto noise = [](const fs::path& p) {
    std::mt19937_64 rng(7);
    std::string t(50 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < t.size(); i += 8) {
      std::uint64_t r = rng();
      std::memcpy(&t[i], &r, 8);
    }
    write_file(p, t);
  };
  auto middle_line_broken = [](const fs::path& p) {
    std::string t = read_file(p);
    std::size_t second = t.find('\n') + 1;
    t.replace(second, 10, "##########");
    write_file(p, t);
  };
  const Case cases[] = {
      {"file truncated", "recovery.json", truncate_half, false},
      {"file with a bit flipped", "recovery.json", flip_a_quote, false},
      {"file unreadable", "recovery.json", unreadable, false},
      {"file is a directory", "recovery.json", directory, false},
      {"file is 50 MB of noise", "recovery.json", noise, false},
      {"journal unreadable", "recovery.journal", unreadable, true},
      {"journal is a directory", "recovery.journal", directory, true},
      {"journal is 50 MB of noise", "recovery.journal", noise, true},
      {"journal line broken", "recovery.journal", middle_line_broken, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StorageSandbox box;
    PageDriver driver;
    session_with_journal(box, driver);
    const std::string file_payload = json::parse(read_file(recovery_file(box.ctx)))["payload"];
    const fs::path spoiled = box.ctx.app_data_dir / c.target;
    c.spoil(spoiled);
    const bool was_directory = fs::is_directory(spoiled);
    const std::string spoiled_bytes = was_directory ? "" : read_file(spoiled);
    const std::string new_payload = PageSessionModel().whole_payload();

    as_ordinary_user(box.path(), [&]() {
      StorageContext run = box.ctx;
      run.recovery.reset();
      run.host_log = nullptr;
      auto loaded = load_recovery(run);
      if (c.file_loads) {
        if (!loaded || loaded.value().get<std::string>() != file_payload) return false;
      } else {
        if (loaded || loaded.error() == "TAMPERED" || loaded.error() == "No recovery file") return false;
      }
      // The new session's first save keeps what it found, and saves.
      if (!save_recovery(run, new_payload)) return false;
      auto again = load_recovery(run);
      return again && again.value().get<std::string>() == new_payload;
    });

    auto kept = kept_names(box.ctx);
    const std::string ext = std::string(c.target) == "recovery.json" ? ".json" : ".journal";
    auto with_ext = std::count_if(kept.begin(), kept.end(), [&](const std::string& n) {
      return n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
    });
    ASSERT_EQ(with_ext, 1) << "kept: " << ::testing::PrintToString(kept);
    const fs::path kept_path = box.ctx.app_data_dir / *std::find_if(kept.begin(), kept.end(), [&](const std::string& n) {
                                 return n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
                               });
    if (was_directory) {
      EXPECT_TRUE(fs::is_regular_file(kept_path / "inside" / "a"));
    } else {
      fs::permissions(kept_path, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_TRUE(read_file(kept_path) == spoiled_bytes) << "kept byte for byte";
    }
  }
}

TEST(RecoveryJournal, AJournalOfAnEarlierFileIsIgnoredAndABadFileLogged) {
  // A kill between writing a folded or whole file and removing the old journal
  // leaves a journal of an earlier file: everything in it is in the file, so the
  // file alone loads, and the next save removes the journal.
  StorageSandbox box;
  PageDriver driver;
  session_with_journal(box, driver);
  const std::string old_journal = read_file(journal_file(box.ctx));
  const std::string whole = driver.page.whole_payload();
  ASSERT_TRUE(save_recovery(box.ctx, whole));
  write_file(journal_file(box.ctx), old_journal);

  StorageContext run = box.ctx;
  run.recovery.reset();
  EXPECT_EQ(load_recovery(run).value().get<std::string>(), whole);
  ASSERT_TRUE(save_recovery(run, whole));
  EXPECT_TRUE(box.log.empty());
  EXPECT_EQ(files_below(box.ctx.app_data_dir), std::vector<std::string>{"recovery.json"});

  // A bad recovery file: its own line, naming what was wrong.
  StorageSandbox bad;
  fs::create_directories(bad.ctx.app_data_dir);
  write_file(recovery_file(bad.ctx), R"({"payload":"x"})");
  ASSERT_TRUE(save_recovery(bad.ctx, "{}"));
  ASSERT_EQ(bad.log.size(), 1u);
  EXPECT_EQ(bad.log[0].rfind("Recovery file could not be used (Invalid signature format); kept as recovery.unusable-", 0), 0u)
      << bad.log[0];
}

// Kills the page's saving at random moments (mid-append, mid-fold, mid-whole
// save) and starts again from what loads, as a restart does: every load
// succeeds and gives the whole payload of some input of the session.
TEST(RecoveryJournal, KilledAtAnyMomentAlwaysLoadsAStateOfTheSession) {
  StorageSandbox box;
  box.ctx.recovery_fold_bytes = 6 * 1024;  // a fold every few dozen inputs
  std::mt19937 rng(4242);
  int reached = 0;
  PageDriver first;
  ASSERT_TRUE(first.save(box.ctx));  // the session's first save, before any input
  // Forty kills at least, and on until the session is long enough for several
  // folds: a slow machine gets fewer inputs into each round.
  for (int round = 0; round < 40 || reached <= 500; ++round) {
    ASSERT_LT(round, 1000) << "the page never got past " << reached << " inputs";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StorageContext ctx = box.ctx;
      ctx.host_log = nullptr;
      ctx.recovery.reset();
      PageDriver driver;
      while (driver.page.inputs < reached) driver.page.type_next();
      for (;;) {
        driver.page.type_next();
        if (!driver.save(ctx)) _exit(2);
      }
    }
    usleep(5000 + rng() % 300000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": a save failed";

    // Sometimes the kill tears the journal's last line: that input is lost.
    bool torn = false;
    if (round % 5 == 4 && fs::exists(journal_file(box.ctx))) {
      auto size = fs::file_size(journal_file(box.ctx));
      torn = size > 100;
      if (torn) {
        fs::resize_file(journal_file(box.ctx), size - 7);
        // A write torn by a kill is never counted in the head, which follows the flushed line.
        const fs::path head = box.ctx.app_data_dir / "recovery.head";
        json counted = json::parse(read_file(head), nullptr, false);
        if (counted.is_object() && counted["records"].get<int>() > 0) {
          counted["records"] = counted["records"].get<int>() - 1;
          write_file(head, counted.dump());
        }
      }
    }
    StorageContext run = box.ctx;
    run.recovery.reset();
    auto loaded = load_recovery(run);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    const std::string payload = loaded.value().get<std::string>();
    PageSessionModel model;
    const std::size_t entries = json::parse(payload)["diffLog"].size();
    while (static_cast<std::size_t>(model.inputs) + 1 < entries) model.type_next();
    ASSERT_EQ(payload, model.whole_payload()) << "round " << round;
    ASSERT_GE(model.inputs, reached - (torn ? 1 : 0)) << "round " << round << ": went back";
    reached = model.inputs;
  }
  EXPECT_TRUE(box.log.empty());
  // What the kills left behind: at most temporary files, which the next start removes.
  StorageContext start = box.ctx;
  remove_stale_temporary_files(start);
  for (const auto& name : files_below(box.ctx.app_data_dir))
    EXPECT_TRUE(name == "recovery.json" || name == "recovery.journal" || name == "recovery.head" ||
                name.rfind("recovery.unusable-", 0) == 0)
        << name;
}

TEST(RecoveryJournal, StaleTemporaryFilesGoAtStart) {
  StorageSandbox box;
  fs::create_directories(box.ctx.app_data_dir / "resources");
  fs::create_directories(box.ctx.desktop_dir);
  for (const fs::path& dir : {box.ctx.app_data_dir, box.ctx.app_data_dir / "resources", box.ctx.desktop_dir}) {
    write_file(dir / ".tavlio-abcdefghij.tmp", "half a file");
    write_file(dir / "keep.tmp", "someone else's");
  }
  write_file(box.ctx.desktop_dir / "Kari.tavlio", "a delivery");
  std::ostringstream out;
  CommandHost host(box.ctx, ShellServices{}, out);
  EXPECT_EQ(files_below(box.path() / "data"),
            (std::vector<std::string>{"com.tavlio.ostrel/keep.tmp", "com.tavlio.ostrel/resources/keep.tmp"}));
  EXPECT_EQ(files_below(box.ctx.desktop_dir), (std::vector<std::string>{"Kari.tavlio", "keep.tmp"}));
}

}  // namespace
}  // namespace tavlio::storage
