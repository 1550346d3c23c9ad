// Session storage: a recovery save, a delivery of a long session, a Word conversion.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/temp_dir.h"
#include "storage/docx_writer.h"
#include "storage/js_json.h"
#include "storage/storage.h"

namespace {

using tavlio::storage::StorageContext;

// Every folder handed to the storage code lies inside the temporary directory, so a run leaves the
// user's own files alone. Desktop and home are the directory itself, which is why the export
// benchmark looks for its record directly in it.
StorageContext context_in(const tavlio::platform::TempDir& dir) {
  StorageContext ctx;
  ctx.app_data_dir = dir.path() / "data";
  ctx.cache_dir = dir.path() / "cache";
  ctx.desktop_dir = dir.path();
  ctx.home_dir = dir.path();
  ctx.machine_id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  return ctx;
}

// Linux gives ru_maxrss in kilobytes, hence the single division by 1024. The value is a high-water
// mark for the whole process and never falls.
double max_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// RUSAGE_CHILDREN counts only children that have ended and been waited for, so a converter process
// still running adds nothing yet. The result is user plus system time since the start, to be used
// as a difference.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first two fields of statm are total and resident size in pages. With 4096-byte pages, 256
// resident pages give 1 MB.
double current_rss_mb() {
  std::ifstream statm("/proc/self/statm");
  double pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A recovery payload of 3 MB that needs escaping here and there, as JSON text does.
void BM_StorageSaveRecovery3MB(benchmark::State& state) {
  tavlio::platform::TempDir dir;
  dir.create("tavlio-bench-");
  const StorageContext ctx = context_in(dir);
  // The payload is JSON text itself, so the fragments added below carry escaped quotes and an
  // escaped newline, and the save meets backslashes as well as quotes.
  std::string payload = "{\"name\":\"Kari\",\"htmlContent\":\"";
  while (payload.size() < 3 * 1024 * 1024) payload += "<p class=\\\"x\\\">blåbærsyltetøy og \\\"sitat\\\"</p>\\n";
  payload += "\"}";
  for (auto _ : state) {
    auto r = tavlio::storage::save_recovery(ctx, payload);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  state.counters["payload_MB"] = static_cast<double>(payload.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StorageSaveRecovery3MB)->Unit(benchmark::kMillisecond);

// JSON.stringify-style change [start, removed, inserted] from `before` to `after`.
std::string change(const std::u16string& before, const std::u16string& after) {
  // Common prefix in UTF-16 units. From "<p>ab</p>" to "<p>abc</p>" it stops at 5, where '<' meets
  // 'c'.
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
  // The suffix may not reach back into the prefix. Without these bounds "aa" to "aaa" would count
  // the same letters twice and the unsigned lengths below would wrap.
  std::size_t end = 0;
  while (end < before.size() - start && end < after.size() - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end])
    ++end;
  // In the "<p>ab</p>" example start is 5 and end is 4, so 9 - 5 - 4 = 0 units are removed and the
  // change reads [5,0,"c"].
  std::string out = "[" + std::to_string(start) + "," + std::to_string(before.size() - start - end) + ",";
  tavlio::storage::js::append_quoted(out, after.substr(start, after.size() - start - end));
  return out + "]";
}

std::u16string markup_of(const std::u16string& text) {
  std::u16string h = u"<p>";
  for (char16_t c : text) h += c == u'\n' ? std::u16string(u"</p><p>") : std::u16string(1, c);
  return h + u"</p>";
}

// 9,000 inputs of a text growing to 6,000 characters: every sixth input deletes.
std::string long_session_compact_log() {
  const std::u16string letters = u"Det var en gang en elev som skrev om blåbær, fjellrev og ærlighet. ";
  std::u16string v, h, previous_v, previous_h;
  std::string log = "[{\"t\":1765800000000,\"v\":\"\",\"type\":\"init\"}";
  std::size_t next_letter = 0;
  for (int i = 1; i <= 9000; ++i) {
    const char* type = "insertText";
    if (i % 6 == 0) {
      // Five inputs that add a character come before each deletion, so v is never empty here. Of
      // 9,000 inputs 1,500 delete and 7,500 add, which leaves 6,000 characters.
      v.pop_back();
      type = "deleteContentBackward";
    } else if (i % 400 == 0) {
      // Reached only when i is not also a multiple of 6: input 400 starts a paragraph, input 1200
      // deletes.
      v += u'\n';
      type = "insertParagraph";
    } else {
      v += letters[next_letter++ % letters.size()];
    }
    h = markup_of(v);
    // Text and markup are logged as separate changes against the previous input, so both previous
    // values must be updated after this line and not before.
    log += ",{\"t\":" + std::to_string(1765800000000 + i * 150) + ",\"type\":\"" + type + "\",\"dv\":" + change(previous_v, v) +
           ",\"dh\":" + change(previous_h, h) + "}";
    previous_v = v;
    previous_h = h;
  }
  return log + "]";
}

void BM_StorageExport9000Inputs(benchmark::State& state) {
  tavlio::platform::TempDir dir;
  dir.create("tavlio-bench-");
  const StorageContext ctx = context_in(dir);
  const std::string log = long_session_compact_log();
  // As long as the 6,000 characters the log ends with.
  const std::string content = "<p>" + std::string(6000, 'x') + "</p>";
  const std::string text(6000, 'x');
  // Peak during the export over what the process holds before it (the compact
  // log included); an upper bound, since an earlier peak also counts.
  const double rss_before = current_rss_mb();
  std::uintmax_t record_bytes = 0;
  for (auto _ : state) {
    auto r = tavlio::storage::export_session(ctx, "Kari Nordmann", content, text, log);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    // The first element of the result is the record's file name, relative to the desktop folder.
    record_bytes = std::filesystem::file_size(dir.path() / r.value()[0].get<std::string>());
  }
  state.counters["peak_rss_growth_MB"] = max_rss_mb() - rss_before;
  state.counters["compact_log_MB"] = static_cast<double>(log.size()) / (1024.0 * 1024.0);
  state.counters["record_MB"] = static_cast<double>(record_bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StorageExport9000Inputs)->Unit(benchmark::kMillisecond)->Iterations(3);

// A small Word document (our own delivery document) through LibreOffice, with the
// private profile already in place as it is after the first conversion.
void BM_StorageConvertSmallDocx(benchmark::State& state) {
  tavlio::platform::TempDir dir;
  dir.create("tavlio-bench-");
  const StorageContext ctx = context_in(dir);
  std::string docx;
  tavlio::storage::build_delivery_docx("Kari Nordmann", "15.12.2026",
                                       "Oppgave 1\nLes teksten og svar på spørsmålene.\nOppgave 2\nDrøft.", docx);
  const tavlio::storage::Bytes bytes(docx.begin(), docx.end());
  // One conversion outside the timed loop sets up the profile. It must also finish before
  // children_before is read, or its CPU time would be charged to the measured runs.
  if (auto warm = tavlio::storage::convert_docx_to_pdf(ctx, bytes); !warm) {
    state.SkipWithError(warm.error().c_str());
    return;
  }
  // The work happens in LibreOffice's processes: count their CPU time too.
  const double children_before = children_cpu_seconds();
  for (auto _ : state) {
    auto r = tavlio::storage::convert_docx_to_pdf(ctx, bytes);
    if (!r) state.SkipWithError(r.error().c_str());
  }
  // Average per conversion, since the difference covers all iterations.
  state.counters["converter_cpu_s"] = (children_cpu_seconds() - children_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StorageConvertSmallDocx)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
