// tavlio-check: checks delivered records (*.tavlio) for a teacher.
//
//   tavlio-check [-r] [--json] [--html OUT] [--large N] [--profile FILE]... [--strict] [-j N] PATH...
//
// Exit status: 0 every seal holds and every record is consistent; 1 a seal
// fails or a record is inconsistent (with --strict also: a record has something
// to look at); 2 a usage error or a file that cannot be read as a record.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "check/checker.h"
#include "check/output.h"
#include "check/school_profile.h"
#include "check/text_util.h"

namespace fs = std::filesystem;
using namespace tavlio::check;

namespace {

// Goes to standard output for a lone -h or --help, and to standard error after a usage error. The
// default of 20 it promises is the initial value of `Arguments::large`; change both together.
const char* kUsage =
    "Bruk: tavlio-check [valg] STI...\n"
    "Kontrollerer innleveringer fra Tavlio (*.tavlio). En STI er en innlevering eller en mappe.\n"
    "\n"
    "  -r            ta med undermapper\n"
    "  --json        ett JSON-objekt per innlevering i stedet for tabellen\n"
    "  --html MAPPE  skriv en side per innlevering og en oversiktsside (index.html) i MAPPE\n"
    "  --large N     en inndata som legger til mer enn N tegn er en stor innsetting (standard 20)\n"
    "  --profile FIL skolens eksamensprofil; en innlevering skrevet under en annen profil, eller\n"
    "                ingen, er et avvik (kan gis flere ganger)\n"
    "  --strict      også det som er verdt å se på (låsen holdt ikke, syntetisk tastatur, innliming,\n"
    "                unaturlig skriving, avvist gjenopprettingsfil, sen levering) gir kode 1\n"
    "  -j N          kontroller N filer samtidig (standard: alle kjerner)\n"
    "\n"
    "Avslutningskode: 0 alt i orden, 1 segl eller innhold stemmer ikke, 2 feil bruk eller uleselige filer.\n";

// An empty `html_dir` means no pages are written, and `jobs` 0 means the number of threads is
// taken from the hardware.
struct Arguments {
  bool recursive = false, json = false, strict = false;
  std::string html_dir;
  std::vector<std::string> profiles;
  std::size_t large = 20;
  unsigned jobs = 0;
  std::vector<std::string> paths;
};

// The whole text must be a number that fits: "", "-1", "12x" and an overflowing value are all
// refused. `out` counts only when the answer is true, since "12x" stores 12 before it is refused.
bool parse_count(const std::string& text, std::size_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Empty text, or the usage error.
std::string parse_arguments(int argc, char** argv, Arguments& args) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // read it again. It is taken whatever it looks like: after --html, "--json" is a folder name.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // An empty argument, a lone "-" and everything after "--" count as paths, so a record whose
    // name starts with a dash can still be given.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      args.paths.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-r" || a == "--recursive") {
      args.recursive = true;
    } else if (a == "--json") {
      args.json = true;
    } else if (a == "--strict") {
      args.strict = true;
    } else if (a == "--profile") {
      std::string file;
      if (!value(file) || file.empty()) return "--profile trenger en fil";
      args.profiles.push_back(file);
    } else if (a == "--html") {
      if (!value(args.html_dir) || args.html_dir.empty()) return "--html trenger en mappe";
    } else if (a == "--large") {
      std::string n;
      if (!value(n) || !parse_count(n, args.large)) return "--large trenger et helt tall";
    } else if (a == "-j") {
      std::string n;
      std::size_t jobs = 0;
      // The upper limit also makes the cast to unsigned below lossless.
      if (!value(n) || !parse_count(n, jobs) || jobs == 0 || jobs > 1024) return "-j trenger et helt tall fra 1";
      args.jobs = static_cast<unsigned>(jobs);
    } else {
      return "ukjent valg «" + a + "»";
    }
  }
  if (args.paths.empty()) return "ingen innlevering eller mappe oppgitt";
  return {};
}

// The comparison is exact, so "A.TAVLIO" is passed over in a folder. A file called just ".tavlio"
// has no extension to std::filesystem and is passed over too.
bool is_record_name(const fs::path& p) { return p.extension() == ".tavlio"; }

// The records named by the arguments, in a stable order; unreadable paths
// become reports with an error.
std::vector<RecordReport> find_records(const Arguments& args, std::vector<fs::path>& to_check) {
  std::vector<RecordReport> missing;
  // Keeps a record from being checked twice when a file and its folder are both given. Paths are
  // compared without being resolved, so "a.tavlio" and "./a.tavlio" are two entries.
  std::set<fs::path> seen;
  auto add = [&](const fs::path& p) {
    if (seen.insert(p).second) to_check.push_back(p);
  };
  for (const std::string& arg : args.paths) {
    const fs::path path(arg);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
      RecordReport r;
      r.path = arg;
      r.error = "finnes ikke";
      missing.push_back(r);
      continue;
    }
    // A file named directly is taken whatever its extension; the name is only a filter for what is
    // found inside folders.
    if (!fs::is_directory(status) || is_record_name(path)) {
      add(path);  // a folder named *.tavlio is reported by the check itself
      continue;
    }
    std::vector<fs::path> found;
    auto take = [&](const fs::directory_entry& e) {
      if (is_record_name(e.path())) found.push_back(e.path());
    };
    if (args.recursive) {
      for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        take(*it);
        // A folder named *.tavlio has just been taken as a record itself, so the walk must not go
        // into it and pick up records from inside.
        if (it->is_directory() && is_record_name(it->path())) it.disable_recursion_pending();
      }
    } else {
      for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) take(*it);
    }
    // An error part way through ends the walk, but what was found before it is still added below.
    // The folder then yields both its records and an error report.
    if (ec) {
      RecordReport r;
      r.path = arg;
      r.error = "mappen kan ikke leses: " + ec.message();
      missing.push_back(r);
    }
    // Directory iteration has no defined order. Sorting within each argument makes the output
    // repeatable while the arguments keep the order they were given in.
    std::sort(found.begin(), found.end());
    for (const auto& p : found) add(p);
  }
  return missing;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Page file names, unique even when records in different folders share a name,
// when they differ only in case (a school's share or USB stick may not tell), or
// when a record is called "index": the overview keeps index.html.
std::vector<std::string> page_names(const std::vector<fs::path>& records) {
  std::vector<std::string> names;
  std::set<std::string> used = {"index.html"};
  for (const auto& p : records) {
    std::string stem = p.stem().string();
    std::string name = stem + ".html";
    // With essay.tavlio and then Essay.tavlio, the second finds "essay.html" used and becomes
    // "Essay-2.html"; a third would go on to "-3". The set holds lower-case names, while the page
    // keeps the record's own spelling.
    for (int n = 2; used.count(lower_ascii(name)); ++n) name = stem + "-" + std::to_string(n) + ".html";
    used.insert(lower_ascii(name));
    names.push_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (auto e = parse_arguments(argc, argv, args); !e.empty()) {
    std::cerr << "tavlio-check: " << e << "\n\n" << kUsage;
    return 2;
  }

  std::vector<fs::path> records;
  std::vector<RecordReport> unreadable = find_records(args, records);
  // `pages`, `reports` and `page_errors` all share the index of `records`, which must not be
  // reordered from here on.
  const std::vector<std::string> pages = page_names(records);
  const fs::path html_dir = args.html_dir;
  if (!args.html_dir.empty()) {
    std::error_code ec;
    fs::create_directories(html_dir, ec);
    // The result of create_directories is no guide, since it is false for a folder that already
    // exists. A bad folder ends the run here, before time is spent on checking.
    if (ec || !fs::is_directory(html_dir)) {
      std::cerr << "tavlio-check: kan ikke lage mappen " << args.html_dir << ": " << ec.message() << '\n';
      return 2;
    }
  }

  CheckOptions options;
  for (const std::string& file : args.profiles) {
    SchoolProfile profile;
    if (auto e = read_school_profile(file, profile); !e.empty()) {
      std::cerr << "tavlio-check: eksamensprofilen " << printable(file) << " " << e << '\n';
      return 2;
    }
    options.school_profiles.emplace_back(profile.digest, profile.name);
  }
  options.large_insertion = args.large;
  options.for_page = !args.html_dir.empty();
  // Sized in full before the threads start: each thread writes only the elements whose index it
  // drew, so no lock is needed as long as neither vector is resized before the join.
  std::vector<RecordReport> reports(records.size());
  std::vector<std::string> page_errors(records.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&]() {
    // fetch_add gives each index to one thread only, and a slow record does not hold up the
    // others. A thread stops at the first index past the end.
    for (std::size_t i; (i = next.fetch_add(1)) < records.size();) {
      reports[i] = check_record(records[i], options);
      if (options.for_page && reports[i].error.empty()) {
        page_errors[i] = write_record_page(html_dir / pages[i], reports[i], args.large);
        // The page is the only output that reads these two texts, so they are released as soon as
        // it is written. Otherwise the logs of all the records would be held until the end. Doing
        // this before the write would leave the page without its log.
        reports[i].compact_log.clear(), reports[i].compact_log.shrink_to_fit();
        reports[i].checkpoints.clear(), reports[i].checkpoints.shrink_to_fit();
      }
    }
  };
  // hardware_concurrency may answer 0, hence the floor of 1.
  unsigned jobs = args.jobs ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
  // No more threads than records: 3 records on 8 cores give 3 jobs, two new threads and this one.
  // With no records the count is 1 and the worker returns at once.
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(records.size(), 1)));
  std::vector<std::thread> threads;
  for (unsigned k = 1; k < jobs; ++k) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();

  std::vector<std::string> index_pages;
  for (std::size_t i = 0; i < reports.size(); ++i) index_pages.push_back(reports[i].error.empty() ? pages[i] : "");
  // Unreadable paths join only now, after the threads are done, and both vectors grow together so
  // that the index page can still pair them by position.
  for (auto& r : unreadable) reports.push_back(std::move(r)), index_pages.push_back("");

  int status = 0;
  for (const RecordReport& r : reports) {
    // 2 outranks 1 whatever the order of the reports: the second branch acts only while the status
    // is 0, so an inconsistent record after an unreadable one leaves it at 2.
    if (!r.error.empty()) status = 2;
    else if ((!r.consistent() || (args.strict && !r.look_at().empty())) && status == 0)
      status = 1;
  }
  if (args.json) write_json_lines(std::cout, reports);
  else
    write_table(std::cout, reports);
  // Flushed so that the table comes before the error lines when both streams go to the same
  // terminal.
  std::cout.flush();
  for (const RecordReport& r : reports)
    if (!r.error.empty()) std::cerr << "FEIL: " << printable(r.path) << ": " << printable(r.error) << '\n';

  if (!args.html_dir.empty()) {
    // Runs over the checked records only; the reports appended later have no page that could fail.
    for (std::size_t i = 0; i < page_errors.size(); ++i)
      if (!page_errors[i].empty()) {
        std::cerr << "FEIL: " << printable((html_dir / pages[i]).string()) << ": " << page_errors[i] << '\n';
        status = 2;
      }
    if (auto e = write_index_page(html_dir / "index.html", reports, index_pages); !e.empty()) {
      std::cerr << "FEIL: " << (html_dir / "index.html").string() << ": " << e << '\n';
      status = 2;
    }
  }
  return status;
}
