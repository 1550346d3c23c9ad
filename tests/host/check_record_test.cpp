/*
 * Delivers sessions built in memory and hands the resulting records to check_record, then compares
 * the report with what each session or later change should give. A change made to the log before
 * delivery is sealed along with it, so it must show as a problem under a valid seal; a change made
 * to the finished record tests the seal, the file name, the times and the Word document. Further
 * tests feed it files that are no records at all, a record larger than one read block, and the
 * text comparison on its own. Most tests use a fresh sandbox per record, so that one delivery
 * cannot affect the next.
 */
#include "check/checker.h"
#include "check/log_analysis.h"
#include "check_test_support.h"
#include "storage/docx_writer.h"
#include "storage/edit_log.h"
#include "storage/seal.h"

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
namespace fs = std::filesystem;

// Looks for part of the wording in any of the problems, so a record may have other problems
// besides the expected one.
bool has_problem(const RecordReport& r, const std::string& part) {
  for (const auto& p : r.problems)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

std::size_t moments_of(const RecordReport& r, const std::string& kind) {
  std::size_t n = 0;
  // The comparison counts as 1 when the kind matches and 0 otherwise.
  for (const auto& m : r.moments) n += m.kind == kind;
  return n;
}

// Rewrites the record's JSON (members kept in order) under `file_name` in the same folder.
fs::path rewrite(const fs::path& record, const std::function<void(ojson&)>& change, const std::string& file_name = "") {
  // The hash is written back as it was unless the change sets it, so a changed content or log no
  // longer fits its seal. With a file name given, the original record stays in place.
  ojson j = ojson::parse(read_file(record));
  change(j);
  const fs::path out = file_name.empty() ? record : record.parent_path() / file_name;
  write_file(out, j.dump());
  return out;
}

// Ten inputs: six for "Hei du", a space after the long pause, and three for "der". The tests below
// rely on these counts and intervals.
LogBuilder ordinary_session() {
  LogBuilder log;
  double t = at(0);
  log.init(t);
  log.type_text(t, "Hei du", 180);
  // The space is typed at this time, so the gap before it is exactly 210,000 ms and belongs to no
  // typing interval.
  t += 3.5 * 60 * 1000;  // a pause: not active time
  log.input(t, log.text + " ");
  log.type_text(t, "der", 210);
  return log;
}

TEST(CheckRecord, ADeliveredSessionHoldsTogether) {
  StorageSandbox box;
  const LogBuilder log = ordinary_session();
  const fs::path record = deliver(box.ctx, "Kari Nordmann", log);
  const RecordReport r = check_record(record, {});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.seal_ok);
  EXPECT_TRUE(r.consistent()) << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_EQ(r.name, "Kari Nordmann");
  EXPECT_EQ(r.words, 3u);
  EXPECT_EQ(r.inputs, 10u);
  EXPECT_TRUE(r.last_text_matches);
  EXPECT_EQ(r.docx, DocxState::Same);
  // The counters are unsigned, so a sum of zero means that every one of them is zero.
  EXPECT_EQ(r.restores + r.tampers + r.large_insertions + r.paste_inputs + r.typing_stretches, 0u);
  // Measured from the first input to the last: six letters have five gaps of 180 ms, then the
  // pause and three gaps of 210 ms, 900 + 210,000 + 630 = 211,530 ms. Active time is the same
  // without the pause, 1,530 ms.
  EXPECT_DOUBLE_EQ(r.writing_ms, 5 * 180 + 3.5 * 60 * 1000 + 3 * 210.0);
  EXPECT_DOUBLE_EQ(r.active_ms, 5 * 180 + 3 * 210.0);  // the pause left out
}

// Each change a teacher must see, made to a record the real export wrote.
TEST(CheckRecord, ChangesAfterDeliveryAreFound) {
  struct Case {
    const char* what;
    // Returns the path to check, since a change may rename the record.
    std::function<fs::path(const fs::path&)> change;
    bool seal_ok;
    const char* problem;  // part of the expected problem, or "" for none beyond the seal
  };
  const Case cases[] = {
      {"one character of content",
       [](const fs::path& p) { return rewrite(p, [](ojson& j) { j["content"] = "<p>Hei du dEr</p>"; }); }, false,
       "siste teksten"},
      {"one character of diff_log",
       [](const fs::path& p) {
         return rewrite(p, [](ojson& j) {
           std::string log = j["diff_log"];
           // Five characters, "v":", come before the text, so the index points at the H. The last
           // text is untouched and still matches content, which leaves the seal as the single sign
           // of the change.
           log[log.find("\"v\":\"Hei") + 5] = 'h';  // an early input, not the last
           j["diff_log"] = log;
         });
       },
       false, ""},
      {"the name (not sealed)", [](const fs::path& p) { return rewrite(p, [](ojson& j) { j["name"] = "Ola Nordmann"; }); }, true,
       "filnavnet"},
      {"the file name",
       [](const fs::path& p) {
         // "Kari_Nordmann" is 13 characters, so the rest of the file name is kept and just the
         // name part is swapped. The bytes are unchanged and the seal holds.
         fs::path to = p.parent_path() / ("Ola_Nordmann" + p.filename().string().substr(13));
         fs::rename(p, to);
         return to;
       },
       true, "filnavnet"},
      {"the timestamp, before the last input",
       [](const fs::path& p) { return rewrite(p, [](ojson& j) { j["timestamp"] = "2026-02-03T10:00:00+01:00"; }); }, true,
       "tidligere enn siste hendelse"},
      {"a seal made with another constant",
       [](const fs::path& p) {
         return rewrite(p, [](ojson& j) {
           platform::Sha256 other;
           // Hashes content and log behind a different prefix. Neither text has changed, so the
           // mismatch must come from the hash; the file name is expected to disagree with the new
           // hash as well.
           other.update(std::string(33, 'x') + j["content"].get<std::string>() + j["diff_log"].get<std::string>());
           j["hash"] = other.hex_digest();
         });
       },
       false, "filnavnet"},
      {"the Word document",
       [](const fs::path& p) {
         fs::path docx = p;
         docx.replace_extension(".docx");
         std::string other;
         // The document differs from the delivered text by one line break in place of a space. An
         // empty return value means it was built, and the record itself is not touched.
         EXPECT_EQ(storage::build_delivery_docx("Kari Nordmann", "01.01.2026", "Hei du\nder", other), "");
         write_file(docx, other);
         return p;
       },
       true, "Word-dokumentet"},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    const fs::path record = c.change(deliver(box.ctx, "Kari Nordmann", ordinary_session()));
    const RecordReport r = check_record(record, {});
    ASSERT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.seal_ok, c.seal_ok) << c.what;
    // Holds even where no problem is listed: a broken seal alone makes a record inconsistent.
    EXPECT_FALSE(r.consistent()) << c.what;
    // An empty string asks for the opposite check, that nothing besides the seal is reported.
    if (*c.problem)
      EXPECT_TRUE(has_problem(r, c.problem)) << c.what << ": " << (r.problems.empty() ? "no problem" : r.problems[0]);
    else
      EXPECT_TRUE(r.problems.empty()) << c.what << ": " << r.problems[0];
  }
}

// The seal covers content and log, not the order of the members: a record
// whose log comes first is hashed in a second pass.
TEST(CheckRecord, MembersInAnotherOrderStillSeal) {
  StorageSandbox box;
  const fs::path record = rewrite(deliver(box.ctx, "Kari Nordmann", ordinary_session()), [](ojson& j) {
    ojson reordered;
    // diff_log is placed before content, the reverse of the order in which the seal takes them.
    // The values are copied unchanged, hash included.
    for (const char* key : {"timestamp", "diff_log", "name", "hash", "content"}) reordered[key] = j[key];
    j = reordered;
  });
  // Makes sure the file really starts with the moved member; otherwise the test would pass without
  // trying another order.
  ASSERT_EQ(read_file(record).rfind("{\"timestamp\":", 0), 0u);
  const RecordReport r = check_record(record, {});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.seal_ok);
  EXPECT_TRUE(r.consistent());
}

TEST(CheckRecord, EventsOfTheSessionAreCountedAndMarked) {
  StorageSandbox box;
  LogBuilder log;
  double t = at(0);
  log.init(t).tamper(t += 900);
  log.type_text(t, "Et svar", 150);
  log.resource(t += 1000, "kilde.pdf");
  // The pasted text is 34 characters, enough to count as a large insertion by default and as a
  // paste.
  log.input(t += 400, log.text + " som er limt inn fra et annet sted", "insertFromPaste");
  // One dropped character counts as a paste but is too short for a large insertion, hence two
  // pastes and one large insertion below.
  log.input(t += 400, log.text + "!", "insertFromDrop");
  log.restored(t + 60000, "2026-02-03T09:00:05.000Z");  // saved after the last input, before the restore
  log.input(t += 61000, log.text + "?");
  const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.consistent()) << r.problems[0];
  EXPECT_EQ(r.tampers, 1u);
  EXPECT_EQ(r.restores, 1u);
  EXPECT_EQ(r.resources, std::vector<std::string>{"kilde.pdf"});
  EXPECT_EQ(r.large_insertions, 1u);
  EXPECT_EQ(r.paste_inputs, 2u);
  for (const char* kind : {"tamper", "restore", "resource", "large"}) EXPECT_EQ(moments_of(r, kind), 1u) << kind;
  EXPECT_EQ(moments_of(r, "paste"), 2u);
  EXPECT_EQ(moments_of(r, "continuity"), 0u);

  CheckOptions strict;
  // The limit is now above the 34 pasted characters, so the same log has no large insertion.
  strict.large_insertion = 40;
  EXPECT_EQ(check_record(deliver(box.ctx, "Per", log), strict).large_insertions, 0u);
}

TEST(CheckRecord, TheExamProfileAndEndTimeAreShown) {
  StorageSandbox box;
  LogBuilder log;
  double t = at(0);
  log.init(t);
  log.entries.push_back({{"t", t += 500}, {"event", "END_TIME_SET"}, {"endTime", "13:30"}});
  // The digest is a made-up value of 64 hex digits. No expected profile is passed in the options,
  // so the name is shown and nothing is compared.
  log.entries.push_back(
      {{"t", t += 500}, {"event", "EXAM_PROFILE"}, {"name", "Del 1 – uten hjelpemidler"}, {"digest", std::string(64, 'a')}});
  log.type_text(t += 500, "Et svar", 150);
  const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.consistent()) << r.problems[0];
  EXPECT_EQ(r.exam_profile, "Del 1 – uten hjelpemidler");
  EXPECT_EQ(r.end_time, "13:30");
}

TEST(CheckRecord, TheTeachersActionsAndWhatWasSetAsideAreShown) {
  StorageSandbox box;
  LogBuilder log;
  double t = at(0);
  log.init(t);
  log.entries.push_back({{"t", t += 500}, {"event", "RECOVERY_SET_ASIDE"}, {"reason", "recovery.journal: rolled back"}});
  log.entries.push_back(
      {{"t", t += 500}, {"event", "DISPLAY_SETTINGS"}, {"textSize", 150}, {"highContrast", true}, {"readingFont", false}});
  // The first of two teacher actions with an end time. The later one, with extra time, must
  // replace 13:30 by 14:30.
  log.entries.push_back(
      {{"t", t += 500}, {"event", "TEACHER_ACTION"}, {"who", "lærer"}, {"action", "end_time"}, {"endTime", "13:30"}});
  log.type_text(t += 500, "Et svar", 150);
  log.entries.push_back({{"t", t += 500},
                         {"event", "TEACHER_ACTION"},
                         {"who", "lærer"},
                         {"action", "extra_time"},
                         {"minutes", 60},
                         {"endTime", "14:30"}});
  // Logged last and with the latest time, so a checker that took the last endTime it met would
  // wrongly show 23:59.
  log.entries.push_back({{"t", t += 500}, {"event", "END_TIME_FILE_IGNORED"}, {"endTime", "23:59"}});
  const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.consistent()) << r.problems[0];
  EXPECT_EQ(r.end_time, "14:30") << "the teacher's last end time, never the loose file's";
  // Both actions are marked, also the one whose end time was replaced.
  EXPECT_EQ(moments_of(r, "teacher"), 2u);
  EXPECT_EQ(moments_of(r, "set-aside"), 1u);
}

TEST(CheckRecord, TextBroughtInThroughARestoreIsABreak) {
  StorageSandbox box;
  LogBuilder log;
  double t = at(0);
  log.init(t);
  log.type_text(t, "Kort", 200);
  // The save time fits the log, so what remains to be found is the text that appears in the next
  // input.
  log.restored(t + 5000, "2026-02-03T09:00:01.000Z");
  // The first input after the restore holds text the log never had.
  log.input(t += 6000, log.text + " og en lang tekst som kom fra en endret gjenopprettingsfil.");
  const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
  ASSERT_EQ(r.error, "");
  // The log was sealed with the break already in it, so a valid seal says nothing about how the
  // text came about.
  EXPECT_TRUE(r.seal_ok);
  EXPECT_TRUE(has_problem(r, "gjenopprettingen")) << (r.problems.empty() ? "none" : r.problems[0]);
  EXPECT_EQ(moments_of(r, "continuity"), 1u);

  // A restore pointing at a save made before the log's last input does not fit either.
  LogBuilder early;
  t = at(0);
  early.init(t).type_text(t, "Kort", 200);
  // The added full stop is something one key can do. The save time, a minute before the session
  // began, is therefore the one thing that does not fit.
  early.restored(t + 5000, "2026-02-03T08:59:00.000Z").input(t + 6000, early.text + ".");
  EXPECT_TRUE(has_problem(check_record(deliver(box.ctx, "Per", early), {}), "lagring"));

  // A deletion never adds text: one that does right after a restore hides a change.
  LogBuilder swapped;
  t = at(0);
  swapped.init(t).type_text(t, "Hei du", 200);
  // The text gets one character shorter, as a deletion would make it, but the last letter has
  // changed from "d" to "D". Comparing lengths would miss this.
  swapped.restored(t + 5000, "2026-02-03T09:00:02.000Z").input(t + 6000, "Hei D", "deleteContentBackward");
  EXPECT_EQ(moments_of(check_record(deliver(box.ctx, "Per", swapped), {}), "continuity"), 1u);
}

TEST(CheckRecord, MachineTypingIsFlaggedAndPeopleAndHeldKeysAreNot) {
  struct Case {
    const char* what;
    std::vector<double> gaps;  // ms between keystrokes, repeated
    bool same_key;
    std::size_t stretches;
  };
  // The first two are flagged for different reasons, gaps of about 12 ms and gaps that do not vary
  // at all. A held key is both fast and even, but it repeats one character and must be left alone.
  const Case cases[] = {
      {"faster than a person", {12, 9, 15, 11}, false, 1},
      {"as even as a clock", {120}, false, 1},
      {"a person", {140, 95, 230, 180, 310, 120, 88, 260}, false, 0},
      {"a held key", {33}, true, 0},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    LogBuilder log;
    double t = at(0);
    log.init(t);
    // Thirty inputs, each adding one letter: the same one for the held key, otherwise the alphabet
    // in turn.
    for (int i = 0; i < 30; ++i) log.input(t += c.gaps[i % c.gaps.size()], log.text + (c.same_key ? 'a' : char('a' + i % 26)));
    const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
    ASSERT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.typing_stretches, c.stretches) << c.what;
    EXPECT_TRUE(r.consistent()) << c.what;  // worth a look, not an inconsistency
  }
}

TEST(CheckRecord, LogOutOfOrderOrMalformedIsInconsistent) {
  struct Case {
    const char* what;
    std::function<void(ojson&)> change;
    const char* problem;
  };
  const Case cases[] = {
      {"time going back", [](ojson& e) { e[3]["t"] = e[1]["t"].get<double>() - 1; }, "baklengs"},
      {"an entry without t", [](ojson& e) { e[2].erase("t"); }, "velformet"},
      {"an unknown event",
       [](ojson& e) {
         // The new entry borrows the last entry's time, so the log stays in order and just the
         // event name is at fault.
         e.push_back({{"t", e.back()["t"]}, {"event", "SOMETHING"}});
       },
       "ukjent hendelse"},
      {"type and event", [](ojson& e) { e[2]["event"] = "SESSION_RESTORED"; }, "både type og event"},
      {"a lock incident without its duration",
       [](ojson& e) {
         e.push_back({{"t", e.back()["t"]}, {"event", "LOCK_INCIDENT"}, {"kind", "covered"}});
       },
       "(låshendelse) mangler kind eller ms"},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    LogBuilder log = ordinary_session();
    // The change is made before the delivery, so the seal is computed over the faulty log and must
    // hold.
    c.change(log.entries);
    const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
    ASSERT_EQ(r.error, "") << c.what;
    EXPECT_TRUE(r.seal_ok) << c.what;
    EXPECT_TRUE(has_problem(r, c.problem)) << c.what << ": " << (r.problems.empty() ? "none" : r.problems[0]);
  }
}

TEST(CheckRecord, BadFilesGetOneReasonEach) {
  StorageSandbox box;
  const fs::path good = deliver(box.ctx, "Kari Nordmann", ordinary_session());
  // The bytes of a real record, from which several of the bad files are made by changing one
  // thing.
  const std::string record = read_file(good);
  const fs::path dir = box.path() / "bad";
  fs::create_directories(dir);
  struct Case {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"not-json.tavlio", [](const fs::path& p) { write_file(p, "Dette er et brev, ikke en innlevering."); },
       "ikke en Tavlio-innlevering"},
      {"truncated.tavlio", [&](const fs::path& p) { write_file(p, record.substr(0, record.size() / 2)); }, "avkortet"},
      {"content-number.tavlio",
       [&](const fs::path& p) {
         ojson j = ojson::parse(record);
         // The JSON stays valid and the member is present; just its type is wrong.
         j["content"] = 5;
         write_file(p, j.dump());
       },
       "«content» er ikke en tekst"},
      {"missing-hash.tavlio",
       [&](const fs::path& p) {
         ojson j = ojson::parse(record);
         j.erase("hash");
         write_file(p, j.dump());
       },
       "mangler feltet «hash»"},
      {"log-not-json.tavlio",
       [&](const fs::path& p) {
         ojson j = ojson::parse(record);
         // Here the record is well formed but the log inside its string is cut off, so the reason
         // must name diff_log and not call the file truncated.
         j["diff_log"] = "[{\"t\":1,\"v\":\"a\"";
         write_file(p, j.dump());
       },
       "diff_log"},
      {"broken-change.tavlio",
       [&](const fs::path& p) {
         ojson j = ojson::parse(record);
         // The change starts at position 5 of a text that is still empty, so it cannot be applied.
         j["diff_log"] = R"([{"t":1,"type":"insertText","dv":[5,0,"x"],"dh":[0,0,""]}])";
         write_file(p, j.dump());
       },
       "endring som ikke passer"},
      {"folder.tavlio", [](const fs::path& p) { fs::create_directory(p); }, "er en mappe"},
      {"dangling.tavlio", [](const fs::path& p) { fs::create_symlink("/nonexistent/x.tavlio", p); }, "kan ikke åpnes"},
      {"empty.tavlio", [](const fs::path& p) { write_file(p, ""); }, "er tom"},
      {"huge.tavlio",
       [](const fs::path& p) {
         write_file(p, "{");
         // The file begins like a record and then grows to 5 GiB, so it must be refused for its
         // size and not for its first byte.
         fs::resize_file(p, 5ull << 30);  // sparse: takes no disk
       },
       "for stor"},
  };
  for (const Case& c : cases) {
    c.make(dir / c.file);
    const RecordReport r = check_record(dir / c.file, {});
    // A search in an empty error finds nothing, so a file that was accepted by mistake fails here
    // too.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.file << ": " << r.error;
  }
}

TEST(CheckRecord, ReadsLargeRecordsAcrossBlocksAndEscapes) {
  StorageSandbox box;
  LogBuilder log;
  double t = at(0);
  log.init(t);
  // Quotes, backslashes, line feeds and non-ASCII letters, over more than one read block.
  std::string text;
  for (int i = 0; i < 600; ++i) {
    // The test for 7 comes first, so i = 35 gives a line feed and not the quoted piece. Each input
    // logs the whole text so far, which makes the log grow much faster than the text.
    text += i % 7 == 0 ? "\n" : i % 5 == 0 ? "«\"\\»" : "æøå ";
    // The gaps run from 150 to 349 ms and vary from key to key, so the session does not read as a
    // machine's.
    log.input(t += 150 + (i * 37) % 200, text);
  }
  const fs::path record = deliver(box.ctx, "Åse Ødegård", log);
  // 2 MiB. Below that the record might not cross the block borders this test is about, so it stops
  // here.
  ASSERT_GT(fs::file_size(record), 2u << 20);  // more than two read blocks
  CheckOptions page;
  // Asks for the compact log, which is checked further down.
  page.for_page = true;
  const RecordReport r = check_record(record, page);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.seal_ok);
  EXPECT_TRUE(r.consistent()) << r.problems[0];
  EXPECT_EQ(r.inputs, 600u);

  // The page's compact log expands, with export's own expansion, to exactly the record's log.
  std::string expanded;
  ASSERT_EQ(storage::expand_edit_log(r.compact_log, [&](std::string_view piece) { expanded += piece; }), "");
  EXPECT_EQ(expanded, ojson::parse(read_file(record))["diff_log"].get<std::string>());
  // The compact log stores changes in place of whole texts, so it must be under a twentieth of the
  // record.
  EXPECT_LT(r.compact_log.size(), fs::file_size(record) / 20);
}

TEST(CheckRecord, TextChangesNeverSplitACharacter) {
  struct Case {
    std::u16string prev, next;
    std::size_t start, removed;
    std::u16string inserted;
  };
  // Positions count UTF-16 units. The two emoji share their first unit, so a plain comparison
  // would start at 2, inside the character; the change must start at 1 and replace both units. For
  // "aa" to "aaa" any position would do, and the expected one is the end, after the longest common
  // beginning.
  const Case cases[] = {
      {u"abc", u"abc", 3, 0, u""}, {u"abc", u"abXc", 2, 0, u"X"},
      {u"abc", u"ac", 1, 1, u""},  {u"a\U0001F600", u"a\U0001F601", 1, 2, u"\U0001F601"},  // same high surrogate, other low one
      {u"aa", u"aaa", 2, 0, u"a"},
  };
  for (const Case& c : cases) {
    // prev and next belong to the case, which outlives the change, so its inserted text can still
    // be read below.
    const TextChange change = diff_text(c.prev, c.next);
    EXPECT_EQ(change.start, c.start);
    EXPECT_EQ(change.removed, c.removed);
    EXPECT_EQ(std::u16string(change.inserted), c.inserted);
  }
}

}  // namespace
}  // namespace tavlio::check
