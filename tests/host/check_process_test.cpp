// What the checker makes of how a text came into being: typing no person
// produces, text changed across a restore, the lock's incidents, a synthetic
// keyboard, the exam profile and a late delivery, each with the remark, the
// column and the exit status (with and without --strict) a teacher gets.
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "check/checker.h"
#include "check/typing_analysis.h"
#include "check_test_support.h"
#include "platform/child_process.h"
#include "platform/sha256.h"

namespace tavlio::check {
namespace {

using storage::testing::read_file;
using storage::testing::StorageSandbox;
using storage::testing::write_file;
using testing::at;
using testing::deliver;
using testing::LogBuilder;
using testing::ojson;
using testing::run_check;
namespace fs = std::filesystem;

// The UTF-8 text split into characters.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // A character is its first byte plus the continuation bytes after it, those of the form
    // 10xxxxxx. "å" is two bytes and gives n = 2; the length check in the loop stops at the end of
    // the text.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xc0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

const char* kEssay =
    "Om høsten går vi på tur i skogen bak skolen. Der plukker vi blåbær og tyttebær, og noen ganger ser vi en elg. "
    "Jeg liker best de dagene da det er stille og kaldt, for da kan jeg tenke på det jeg skal skrive. Læreren sier at "
    "en god tekst begynner med noe man har sett selv.";

// A pupil writing: 120–900 ms between keys, longer before words and much longer
// after a sentence, a typo now and then put right, a word now and then taken
// from the word list after two letters, and a pause of three minutes.
LogBuilder real_typing(double& t) {
  // The seed is fixed, so the same gaps come back on every run with the same standard library and
  // a failure can be repeated.
  std::mt19937 random(23);
  std::uniform_real_distribution<double> key(120, 900), thinking(2000, 9000);
  LogBuilder log;
  log.init(t);
  // One monitor, no virtual machine and no other windows: the case built on this session expects
  // no remark line at all, so the environment must give none.
  log.event(t += 300, "LOCK_ENVIRONMENT",
            {{"monitors", ojson::array({{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}})},
             {"virtualised", "none"},
             {"otherWindows", ojson::array()}});
  const std::vector<std::string> chars = characters(kEssay);
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::string& c = chars[i];
    double gap = key(random);
    // The first letter of a word waits twice as long. After a full stop and a space the thinking
    // time of 2–9 s is added on top of that doubling.
    if (i > 0 && chars[i - 1] == " ") gap *= 2;
    if (i > 1 && chars[i - 2] == ".") gap += thinking(random);
    // A word taken from the word list moves i forward by several characters, so tests on i such as
    // this one and the typo test apply just to the positions the loop lands on.
    if (i == chars.size() / 2) gap += 3 * 60 * 1000;
    if (c == " ") word_start = i + 1;
    // Hits i = 20, 57, 94 and so on. The stray "x" is one byte, so cutting one byte off the text
    // removes exactly that; a new gap is then drawn for the character that was meant.
    if (i % 37 == 20) {  // a typo, seen and put right
      log.input(t += gap, log.text + "x");
      log.input(t += key(random) * 2, log.text.substr(0, log.text.size() - 1), "deleteContentBackward");
      gap = key(random);
    }
    // The rest of a long word from the word list, after two letters typed.
    std::size_t word_end = i;
    while (word_end < chars.size() && chars[word_end] != " " && chars[word_end] != "," && chars[word_end] != ".") ++word_end;
    // Applies when two letters are typed, the word has at least 7 characters and i divides by 3.
    // "plukker" starts at 49 and is 7 long, so at i = 51 "ukker" goes in as one input.
    if (i == word_start + 2 && word_end - word_start >= 7 && i % 3 == 0) {
      std::string rest;
      for (std::size_t k = i; k < word_end; ++k) rest += chars[k];
      log.input(t += gap + 900, log.text + rest, "insertReplacementText");
      // The loop's own step then lands on word_end, the space or punctuation after the word.
      i = word_end - 1;
      continue;
    }
    log.input(t += gap, log.text + c, c == "\n" ? "insertParagraph" : "insertText");
  }
  return log;
}

// `count` inputs of `min_chars`–`max_chars` characters each, `min_gap`–`max_gap` ms apart.
LogBuilder machine(double& t, int count, int min_chars, int max_chars, double min_gap, double max_gap,
                   const std::string& type = "insertText") {
  // A fixed seed again, so that a given set of arguments yields the same pieces and gaps.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> size(min_chars, max_chars);
  std::uniform_real_distribution<double> gap(min_gap, max_gap);
  // Plain ASCII, so pieces can be cut byte by byte without splitting a character. The index wraps
  // round, which lets a long session repeat the sentence.
  const std::string source = "Dette er en tekst som et program skriver inn i biter, uten at noen sitter ved tastaturet. ";
  LogBuilder log;
  log.init(t);
  std::size_t next = 0;
  for (int i = 0; i < count; ++i) {
    std::string piece;
    // The piece length is drawn once, when the loop starts. With min_chars and max_chars both 1
    // the result is single keystrokes.
    for (int k = size(random); k > 0; --k) piece += source[next++ % source.size()];
    log.input(t += gap(random), log.text + piece, type);
  }
  return log;
}

// A few words typed at a person's uneven pace.
LogBuilder typed(double& t, const std::string& text) {
  // The gaps differ widely from one key to the next, so that short texts built here do not look
  // like a steady clock and add no typing remark of their own to the cases below.
  const double gaps[] = {230, 410, 180, 650, 290, 520, 340};
  LogBuilder log;
  log.init(t);
  const std::vector<std::string> chars = characters(text);
  for (std::size_t i = 0; i < chars.size(); ++i) log.input(t += gaps[i % 7], log.text + chars[i]);
  return log;
}

// Gives the hex digest that the cases put in an EXAM_PROFILE entry, computed over the profile's
// exact bytes.
std::string sha256(const std::string& bytes) {
  platform::Sha256 sha;
  sha.update(bytes);
  return sha.hex_digest();
}

// The test writes these bytes to the profile file, and a case hashes the same constant for its
// log. Both must come from here, or the digest in the log would not match the file.
const std::string kSchoolProfile = R"({"name":"Skolens heldagsprøve","spellCheck":false,"prediction":false,)"
                                   R"("dictionary":false,"readAloud":false,"sites":[],"languages":["nb"]})";

// One session and what the checker must say about it. make receives the start time and leaves t at
// the last entry it adds, and the delivery time is counted from there.
struct Case {
  std::string what;
  std::function<LogBuilder(double& t)> make;
  std::vector<std::string> look_at;  // the JSON line's keys
  std::string remark;                // part of the table's lines for the record; "" for none at all
  // Exit status without and with --strict. Remarks that are merely worth a look give 0 and 1; a
  // broken text or a wrong exam profile gives 1 in both.
  int status, strict_status;
  std::string column;  // a JSON field that counts it, or ""
  // Compared with the JSON field just when column is set.
  std::size_t count = 0;
  // One minute keeps a delivery well within a day of the last input. The late case overrides it
  // with 172,800,000 ms, two days.
  double deliver_after_ms = 60000;
  // "@profile" and "@other-profile" stand for paths that exist first when the test runs; it
  // replaces them before calling the checker.
  std::vector<std::string> args = {};
};

// The cases with a session of their own are written out. The lock incidents differ just in kind
// and wording, so they are built from a table, followed by one that is still open.
std::vector<Case> must_show() {
  std::vector<Case> cases = {
      {"real typing with pauses and corrections", real_typing, {}, "", 0, 0, "typing_flags", 0},
      {"pieces of 4–20 characters every 200–600 ms",
       [](double& t) { return machine(t, 60, 4, 20, 200, 600); },
       {"implausible_typing"},
       "tekst i biter",
       0,
       1,
       "typing_flags",
       1},
      {"single characters at 45–90 ms, jittered",
       [](double& t) { return machine(t, 600, 1, 1, 45, 90); },
       {"implausible_typing"},
       "raskere enn en person skriver",
       0,
       1,
       "typing_flags",
       1},
      {"pieces sent as replacements",
       [](double& t) { return machine(t, 60, 4, 20, 200, 600, "insertReplacementText"); },
       {"implausible_typing"},
       "tekst i biter",
       0,
       1,
       "typing_flags",
       1},
      {"a paste",
       [](double& t) {
         // The uneven typing before the paste gives no remark, so the paste is the one thing left
         // to look at.
         LogBuilder log = typed(t, "Svar: ");
         log.input(t += 800, log.text + "en setning fra et annet sted", "insertFromPaste");
         return log;
       },
       {"paste"},
       "Innliming eller slipp",
       0,
       1,
       "paste_inputs",
       1},
      {"a drop the program refused",
       [](double& t) {
         LogBuilder log = typed(t, "Svar: ");
         // A refused drop leaves an entry without any text. The typing after it therefore
         // continues from the text as it stood, and the attempt counts under refused_pastes, not
         // paste_inputs.
         log.entries.push_back({{"t", t += 700}, {"event", "PASTE_REFUSED"}, {"via", "drop"}});
         log.type_text(t, "egen tekst", 230);
         return log;
       },
       {"paste"},
       "slippe inn tekst ble stoppet",
       0,
       1,
       "refused_pastes",
       1},
      {"a tamper entry",
       [](double& t) {
         // The tamper entry comes before any text, so what follows is an ordinary session and the
         // entry alone decides the outcome.
         LogBuilder log;
         log.init(t).tamper(t += 900);
         log.type_text(t, "Ny start", 230);
         return log;
       },
       {"tamper"},
       "endret utenfor programmet",
       0,
       1,
       "tamper_entries",
       1},
      {"a restore with the text changed in small edits",
       [](double& t) {
         LogBuilder log = typed(t, "Dette er en tekst om havet og om fjellet");
         // The save lies 1 s after the last input and 19 s before the restore, so the times fit
         // and the changed text is the single thing wrong.
         log.restored(t + 20000, testing::utc_text(t + 1000));
         // Edits at both ends, "er" to "var" and "fjellet" to "fjellene!", are more than one input
         // can do. The remark must count characters removed and added.
         log.input(t += 25000, "Dette var en tekst om havet og om fjellene!");
         return log;
       },
       {},
       "tegn fjernet og",
       1,
       1,
       "restores",
       1},
      {"a restore with the text replaced",
       [](double& t) {
         LogBuilder log = typed(t, "Min egen tekst");
         log.restored(t + 20000, testing::utc_text(t + 1000));
         // Hardly anything of the saved text is left here, so a different remark is expected than
         // for the small edits above.
         log.input(t += 25000, "En helt annen tekst, skrevet et annet sted.");
         return log;
       },
       {},
       "endret mens programmet ikke kjørte",
       1,
       1,
       "restores",
       1},
      {"synthetic input",
       [](double& t) {
         LogBuilder log = typed(t, "Hei");
         log.event(t += 10, "SYNTHETIC_INPUT", {{"keys", 1}, {"first", true}});
         // The column adds up the keys of both entries, 1 + 37 = 38, and does not count the
         // entries.
         log.event(t += 60000, "SYNTHETIC_INPUT", {{"keys", 37}, {"first", false}});
         return log;
       },
       {"synthetic_input"},
       "38 tastetrykk fra et syntetisk tastatur",
       0,
       1,
       "synthetic_keys",
       38},
      {"a virtual machine with other windows (shown, nothing to look at)",
       [](double& t) {
         LogBuilder log;
         // Two monitors, a virtual machine and a foreign window are listed in the remark but stay
         // out of look_at, so even --strict exits 0.
         log.init(t).event(t += 100, "LOCK_ENVIRONMENT",
                           {{"monitors", ojson::array({{{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 800}},
                                                       {{"x", 1280}, {"y", 0}, {"width", 1280}, {"height", 800}}})},
                            {"virtualised", "kvm"},
                            {"otherWindows", {"Firefox-esr"}}});
         log.type_text(t, "Hei", 230);
         return log;
       },
       {},
       "virtuell maskin (kvm); 2 skjermer; andre programvinduer: Firefox-esr",
       0,
       0,
       "",
       0},
      {"another exam profile",
       [](double& t) {
         LogBuilder log;
         // The digest belongs to other JSON than the school's profile file, so the record must be
         // reported as written under the wrong profile.
         log.init(t).event(t += 100, "EXAM_PROFILE", {{"name", "Åpen prøve"}, {"digest", sha256("{\"name\":\"Åpen prøve\"}")}});
         log.type_text(t, "Hei", 230);
         return log;
       },
       {},
       "skrevet under eksamensprofilen «Åpen prøve»",
       1,
       1,
       "",
       0,
       60000,
       {"--profile", "@profile"}},
      {"no exam profile, the school's expected",
       [](double& t) { return typed(t, "Hei"); },
       {},
       "ikke skrevet under noen eksamensprofil",
       1,
       1,
       "",
       0,
       60000,
       {"--profile", "@profile"}},
      {"the school's exam profile",
       [](double& t) {
         LogBuilder log;
         // The case passes two expected profiles and the log matches the second. One match is
         // enough: no remark, and status 0 even with --strict.
         log.init(t).event(t += 100, "EXAM_PROFILE", {{"name", "Skolens heldagsprøve"}, {"digest", sha256(kSchoolProfile)}});
         log.type_text(t, "Hei", 230);
         return log;
       },
       {},
       "",
       0,
       0,
       "",
       0,
       60000,
       {"--profile", "@other-profile", "--profile", "@profile"}},
      {"delivered two days after the last input",
       [](double& t) { return typed(t, "Hei"); },
       {"late_delivery"},
       "mer enn et døgn etter siste inndata",
       0,
       1,
       "",
       0,
       2 * 24 * 3600 * 1000.0},
  };
  // The incident kinds as the log writes them, with the wording the teacher must see for each.
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"grab_lost", "et annet program tok tastaturet"},
      {"close_refused", "et annet program prøvde å lukke Tavlio"},
      {"unmapped", "vinduet ble skjult"},
      {"covered", "et annet vindu lå over Tavlio"},
      {"moved", "vinduet ble flyttet"},
      {"resized", "vinduet dekket ikke hele skjermen"},
      {"focus_taken", "et annet vindu tok fokus"},
      {"foreign_window", "et vindu fra et annet program lå over eksamen"},
      {"monitors_changed", "skjermoppsettet ble endret"},
      {"keyboard_held_at_start", "tastaturet var holdt av et annet program"},
  };
  for (const auto& [kind, text] : kinds) {
    // The lambda takes its own copy of kind. It runs after this function has returned, when the
    // table that the loop variable refers to is gone.
    cases.push_back({"lock incident " + kind,
                     [kind = kind](double& t) {
                       LogBuilder log = typed(t, "Hei");
                       // A refused close is a moment without duration, so it is logged with 0 ms;
                       // the others last 1500 ms.
                       ojson fields = {{"kind", kind}, {"ms", kind == "close_refused" ? 0 : 1500}};
                       if (kind == "grab_lost") fields["device"] = "keyboard";
                       log.event(t += 5000, "LOCK_INCIDENT", fields);
                       // Typing goes on after the incident, which separates these cases from the
                       // one below where the lock is still broken at delivery.
                       log.input(t += 2000, log.text + "!");
                       return log;
                     },
                     {"lock_incidents"},
                     "Låsen holdt ikke 1 gang",
                     0,
                     1,
                     "lock_incidents",
                     1});
    // The total and the wording depend on the kind, so they are appended after the push. For
    // "moved" the whole remark reads "Låsen holdt ikke 1 gang (til sammen 1,5 s): 1 × vinduet ble
    // flyttet", with a decimal comma.
    cases.back().remark += std::string(kind == "close_refused" ? " (til sammen 0,0 s)" : " (til sammen 1,5 s)") + ": 1 × " + text;
  }
  cases.push_back({"a lock incident still open at delivery",
                   [](double& t) {
                     LogBuilder log = typed(t, "Hei");
                     // The open flag marks an incident that had not ended when the text was handed
                     // in; it is counted in a column of its own.
                     log.event(t += 9000, "LOCK_INCIDENT", {{"kind", "covered"}, {"ms", 9000}, {"open", true}});
                     return log;
                   },
                   {"lock_incidents"},
                   "fortsatt brutt ved innleveringen",
                   0,
                   1,
                   "open_lock_incidents",
                   1});
  return cases;
}

TEST(CheckProcess, EachRecordGetsItsRemarkColumnAndExitStatus) {
  StorageSandbox box;
  const fs::path school = box.path() / "skolens-profil.json", other = box.path() / "annen-profil.json";
  write_file(school, kSchoolProfile);
  write_file(other, R"({"name":"Del 2"})");
  const std::vector<Case> cases = must_show();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // A folder for each case keeps the records apart, since all of them are delivered under the
    // same pupil name.
    box.ctx.desktop_dir = box.path() / ("klasse-" + std::to_string(i));
    double t = at(0);
    const LogBuilder log = c.make(t);
    const fs::path record = deliver(box.ctx, "Kari Nordmann", log);
    // make must have run before this line, because it moves t to the end of the session. The seal
    // does not cover the delivery time, so moving it leaves seal_ok true below.
    testing::set_delivery_time(record, t + c.deliver_after_ms);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "@profile" ? school.string() : a == "@other-profile" ? other.string() : a);
    args.push_back(record.string());

    auto table = run_check(args);
    EXPECT_EQ(table.exit_status, c.status) << c.what << "\n" << table.output;
    // Remark lines start with a line break, two spaces and a dash. A case without a remark must
    // have none of them, which is stricter than missing one particular text.
    if (c.remark.empty()) EXPECT_EQ(table.output.find("\n  - "), std::string::npos) << c.what << "\n" << table.output;
    else
      EXPECT_NE(table.output.find(c.remark), std::string::npos) << c.what << "\n" << table.output;

    args.insert(args.begin(), "--strict");
    EXPECT_EQ(run_check(args).exit_status, c.strict_status) << c.what;

    // Replaces the --strict inserted above, so the JSON run has the same arguments as the first
    // run and is not strict.
    args.front() = "--json";
    auto json = run_check(args);
    // One record gives one JSON object on the first line; anything after the line break is left
    // out of the parsing.
    const ojson line = ojson::parse(json.output.substr(0, json.output.find('\n')));
    EXPECT_EQ(line["look_at"], ojson(c.look_at)) << c.what;
    if (!c.column.empty()) EXPECT_EQ(line[c.column], c.count) << c.what;
    EXPECT_EQ(line["seal_ok"], true) << c.what;
  }
}

// Typing a person does never flags however long it goes on, and a machine's
// stretch is one line however long it goes on.
TEST(CheckProcess, AStretchIsOneLineAndPeopleGiveNone) {
  struct Case {
    const char* what;
    std::vector<double> gaps;  // ms, repeated
    int inputs;
    std::size_t stretches;
  };
  // The last case has no gaps and 0 inputs, which tells the loop below to use its own mixed
  // rhythm.
  const Case cases[] = {
      {"jitter 120–900 ms", {120, 850, 300, 610, 190, 900, 450, 240, 700, 380}, 3000, 0},
      {"a steady clock for a whole exam", {250}, 5000, 1},
      {"a clock, a person, a clock again", {}, 0, 2},
  };
  for (const Case& c : cases) {
    std::vector<TypingStretch> found;
    TypingAnalysis analysis([&](const TypingStretch& s) { found.push_back(s); });
    double t = 0;
    std::size_t entry = 0;
    auto key = [&](double gap) {
      t += gap;
      // The letter changes with every key, so a steady rhythm cannot pass for a held key.
      const std::u16string ch(1, static_cast<char16_t>(u'a' + entry % 26));
      analysis.add(entry++, t, u"insertText", ch, 1);
    };
    // This test also keeps the empty gap list of the last case away from the modulo, which would
    // divide by zero.
    if (c.inputs) {
      for (int i = 0; i < c.inputs; ++i) key(c.gaps[i % c.gaps.size()]);
    } else {
      // 100 keys at a steady 60 ms, 100 uneven ones, then 100 at a steady 200 ms. The uneven part
      // must end the first stretch, so that two are found and not one.
      for (int i = 0; i < 100; ++i) key(60);
      for (int i = 0; i < 100; ++i) key(std::vector<double>{140, 620, 330, 870, 210}[i % 5]);
      for (int i = 0; i < 100; ++i) key(200);
    }
    // Closes the stretch still running at the last key. The 5000-key clock is never interrupted,
    // so its full length is not known until this call.
    analysis.finish();
    EXPECT_EQ(found.size(), c.stretches) << c.what;
    if (c.stretches == 1) {
      // The stretch must reach back to the first key and count all 5000, including the keys that
      // came before the rhythm could be recognised.
      EXPECT_EQ(found[0].first_entry, 0u) << c.what;
      EXPECT_EQ(found[0].inputs, static_cast<std::size_t>(c.inputs)) << c.what;
    }
  }
}

TEST(CheckProcess, ThePagesAndTheIndexShowTheNewColumnsAndRemarks) {
  StorageSandbox box;
  double t = at(0);
  // 60 pieces from the machine give one typing stretch. One lock incident and one synthetic key
  // follow, so each of the three counts in the index is 1.
  LogBuilder log = machine(t, 60, 4, 20, 200, 600);
  log.event(t += 1000, "LOCK_INCIDENT", {{"kind", "covered"}, {"ms", 2500}});
  log.event(t += 10, "SYNTHETIC_INPUT", {{"keys", 1}, {"first", true}});
  log.input(t += 500, log.text + ".");
  deliver(box.ctx, "Kari Nordmann", log);
  const fs::path out = box.path() / "sider";
  auto run = run_check({"--html", out.string(), box.ctx.desktop_dir.string()});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::string index = read_file(out / "index.html");
  for (const char* part :
       {"<th>Lås</th>", "<th>Unaturlig skriving</th>", "<th>Se på</th>", "lås 1, syntetisk 1, unaturlig skriving 1"})
    EXPECT_NE(index.find(part), std::string::npos) << part;
  std::string page;
  // One record was delivered, so the single page that is not the index is the record's page.
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().filename() != "index.html") page = read_file(e.path());
  for (const char* part : {"\"kind\":\"typing\"", "\"kind\":\"lock\"", "\"kind\":\"synthetic\"", "Låsen holdt ikke 1 gang"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
}

// Whatever sits in the class folder, each bad file gets one FEIL line and the
// run ends: a named pipe or a device is never opened for reading.
TEST(CheckProcess, OnlyRegularFilesAreReadAndEveryPageNameIsUnique) {
  StorageSandbox box;
  const fs::path dir = box.ctx.desktop_dir;
  double t = at(0);
  deliver(box.ctx, "Kari Nordmann", typed(t, "Hei"));
  // Opening a pipe for reading waits until someone writes to it, and nobody does here. A checker
  // that opened it would hang and be stopped by the time limit.
  ASSERT_EQ(mkfifo((dir / "x.tavlio").c_str(), 0600), 0);
  // The link leads to a device that yields bytes without end, so the type of the target must be
  // checked, not that of the name.
  fs::create_symlink("/dev/zero", dir / "null.tavlio");
  const fs::path pipe_profile = box.path() / "profil.json";
  ASSERT_EQ(mkfifo(pipe_profile.c_str(), 0600), 0);

  auto run = run_check({dir.string()});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 2) << run.output;
  for (const char* file : {"x.tavlio", "null.tavlio"}) {
    // The line break is part of the text searched for, so the reason must end the line. The second
    // search starts one character further on and must find nothing.
    const std::string line = "FEIL: " + (dir / file).string() + ": er ikke en vanlig fil\n";
    const std::size_t at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "one line per file\n" << run.output;
  }
  EXPECT_NE(run.output.find("Kari Nordmann"), std::string::npos);

  // A profile given on the command line is held to the same rule as a record: a pipe is refused
  // and the run ends with 2.
  auto profile = run_check({"--profile", pipe_profile.string(), dir.string()});
  EXPECT_FALSE(profile.timed_out);
  EXPECT_EQ(profile.exit_status, 2);
  EXPECT_NE(profile.output.find("er ikke en vanlig fil"), std::string::npos) << profile.output;

  // A record called index, and records whose names differ only in case or folder.
  const fs::path cls = box.path() / "klasse";
  for (const char* sub : {"a", "b"}) fs::create_directories(cls / sub);
  // One real delivery is copied under five names, so the records are identical inside and the page
  // names can differ only because of the file names.
  const std::string record = read_file(deliver(box.ctx, "Ola", typed(t, "Hei")));
  for (const char* file : {"a/index.tavlio", "a/Ola.tavlio", "b/ola.tavlio", "b/Ola.tavlio", "b/index.tavlio"})
    write_file(cls / file, record);
  const fs::path out = box.path() / "sider";
  auto html = run_check({"-r", "--html", out.string(), cls.string()});
  EXPECT_EQ(html.exit_status, 1) << html.output;  // the file names do not fit the names inside
  std::vector<std::string> pages;
  for (const auto& e : fs::directory_iterator(out)) pages.push_back(e.path().filename().string());
  std::sort(pages.begin(), pages.end());
  // Numbers are given without regard to case, so pages do not overwrite each other where file
  // names ignore it: Ola, Ola-2, ola-3. index.html stays with the overview, so the two records
  // called index get 2 and 3.
  EXPECT_EQ(pages,
            (std::vector<std::string>{"Ola-2.html", "Ola.html", "index-2.html", "index-3.html", "index.html", "ola-3.html"}));
  EXPECT_NE(read_file(out / "index.html").find("<h1>Innleveringer</h1>"), std::string::npos);
}

// Right after a restore, the first input may change the saved text only as
// one input of its kind can.
TEST(CheckProcess, AfterARestoreOnlyWhatOneInputDoesIsContinuous) {
  struct Case {
    const char* what;
    std::string after;
    const char* type;
    bool broken;
  };
  const std::string saved = "Vi gikk til fjellet og så en elg";
  // The allowed changes touch one place and match their type: adding a key, completing a word,
  // cutting "fjellet og så ", or leaving the text alone. The broken ones change two places, bring
  // text back with undo, or add a letter while deleting.
  const Case cases[] = {
      {"one key", saved + ".", "insertText", false},
      {"a word from the word list", "Vi gikk til fjellet og så en elgkalven", "insertReplacementText", false},
      {"a selection deleted", "Vi gikk til en elg", "deleteContentBackward", false},
      {"bold, the text unchanged", saved, "formatBold", false},
      {"a key, and a word changed elsewhere", "Vi gikk til havet og så en elg.", "insertText", true},
      {"undo bringing text back", saved + " og en rev", "historyUndo", true},
      {"a deletion that adds", "Vi gikk til Fjellet og så en el", "deleteContentBackward", true},
  };
  for (const Case& c : cases) {
    StorageSandbox box;
    double t = at(0);
    LogBuilder log = typed(t, saved);
    // The save time fits between the last input and the restore in every case, so the result
    // depends on the text and the input type alone.
    log.restored(t + 20000, testing::utc_text(t + 1000));
    log.input(t += 30000, c.after, c.type);
    const RecordReport r = check_record(deliver(box.ctx, "Per", log), {});
    ASSERT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.consistent(), !c.broken) << c.what << ": " << (r.problems.empty() ? "" : r.problems[0]);
  }
}

}  // namespace
}  // namespace tavlio::check
