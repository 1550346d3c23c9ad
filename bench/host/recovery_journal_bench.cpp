// Saving a long exam: 30,000 inputs saved one by one as the page saves them
// (a change appended to the journal, folded now and then), with the bytes each
// save makes the disk write (/proc/self/io), the bytes it sends over the bridge
// and its time; then the load of file + journal. With TAVLIO_BENCH_WHOLE_SAVES=1
// it measures whole saves instead (every input rewriting recovery.json, as the
// program did before the journal), sampled around the same input counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../tests/host/page_session_model.h"
#include "platform/temp_dir.h"
#include "storage/storage.h"

namespace {

using tavlio::storage::StorageContext;
using tavlio::testing::PageSessionModel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double write_bytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value)
    if (key == "write_bytes:") return value;
  return 0;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The request text the bridge carries for a save.
std::size_t bridge_bytes(const std::string& base, const std::string& change) {
  return PageSessionModel::quote(base).size() + PageSessionModel::quote(change).size() + 22;
}

struct Sample {
  double disk_bytes, bridge_bytes, ms;
};

// Counters for the inputs (from, to]: disk bytes p50/p95 in KB, bridge p50/p95
// in KB, time p50/p95 in ms.
void report(benchmark::State& state, const std::vector<Sample>& samples, const std::string& at) {
  std::vector<double> disk, bridge, ms;
  for (const Sample& s : samples) {
    disk.push_back(s.disk_bytes / 1024);
    bridge.push_back(s.bridge_bytes / 1024);
    ms.push_back(s.ms);
  }
  state.counters["disk_kb_p50_" + at] = percentile(disk, 0.5);
  state.counters["disk_kb_p95_" + at] = percentile(disk, 0.95);
  state.counters["bridge_kb_p50_" + at] = percentile(bridge, 0.5);
  state.counters["bridge_kb_p95_" + at] = percentile(bridge, 0.95);
  state.counters["save_ms_p50_" + at] = percentile(ms, 0.5);
  state.counters["save_ms_p95_" + at] = percentile(ms, 0.95);
}

StorageContext context_in(const tavlio::platform::TempDir& dir) {
  StorageContext ctx;
  ctx.app_data_dir = dir.path() / "data";
  ctx.desktop_dir = dir.path();
  ctx.home_dir = dir.path();
  ctx.machine_id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  return ctx;
}

const std::pair<int, const char*> kWindows[] = {{1000, "1k"}, {20000, "20k"}, {30000, "30k"}};

void journal_session(benchmark::State& state) {
  tavlio::platform::TempDir dir;
  dir.create("tavlio-bench-");
  const StorageContext ctx = context_in(dir);
  PageSessionModel page;
  if (auto r = tavlio::storage::save_recovery(ctx, page.whole_payload()); !r) return state.SkipWithError(r.error().c_str());
  page.mark_saved();

  std::vector<Sample> window;
  std::vector<double> fold_ms;
  auto save_one = [&](Sample& sample) {
    page.type_next();
    const std::string change = page.change_text();
    const double before = write_bytes();
    const auto start = Clock::now();
    auto r = tavlio::storage::append_recovery(ctx, page.saved_timestamp(), change);
    sample = {write_bytes() - before, static_cast<double>(bridge_bytes(page.saved_timestamp(), change)), ms_since(start)};
    if (r) page.mark_saved();
    return r;
  };
  for (const auto& [end, label] : kWindows) {
    window.clear();
    while (page.inputs < end) {
      Sample s{};
      if (auto r = save_one(s); !r) return state.SkipWithError(r.error().c_str());
      if (page.inputs > end - 1000) window.push_back(s);
      if (!fs::exists(ctx.app_data_dir / "recovery.journal") && page.inputs > end - 5000) fold_ms.push_back(s.ms);
    }
    report(state, window, label);
  }
  state.counters["fold_ms_max_near_30k"] = fold_ms.empty() ? 0 : *std::max_element(fold_ms.begin(), fold_ms.end());
  state.counters["recovery_file_MB_30k"] =
      static_cast<double>(fs::file_size(ctx.app_data_dir / "recovery.json")) / (1024.0 * 1024.0);

  // The slowest load: the journal just short of its fold.
  for (;;) {
    auto journal = ctx.app_data_dir / "recovery.journal";
    auto file_size = fs::file_size(ctx.app_data_dir / "recovery.json");
    if (fs::exists(journal) && fs::file_size(journal) + 2048 > std::max<std::uintmax_t>(64 * 1024, file_size / 2)) break;
    Sample s{};
    if (auto r = save_one(s); !r) return state.SkipWithError(r.error().c_str());
  }
  StorageContext next_run = ctx;
  next_run.recovery.reset();
  const auto start = Clock::now();
  auto loaded = tavlio::storage::load_recovery(next_run);
  state.counters["load_ms_30k"] = ms_since(start);
  if (!loaded || loaded.value().get_ref<const std::string&>() != page.whole_payload())
    return state.SkipWithError("the load is not the whole payload");
  state.counters["journal_MB_at_load"] =
      static_cast<double>(fs::file_size(ctx.app_data_dir / "recovery.journal")) / (1024.0 * 1024.0);
}

// Whole saves, 50 inputs around each window's end (each costs the same).
void whole_session(benchmark::State& state) {
  tavlio::platform::TempDir dir;
  dir.create("tavlio-bench-");
  const StorageContext ctx = context_in(dir);
  PageSessionModel page;
  for (const auto& [end, label] : kWindows) {
    std::vector<Sample> window;
    while (page.inputs < end - 50) page.type_next();
    while (page.inputs < end) {
      page.type_next();
      const std::string payload = page.whole_payload();
      const double before = write_bytes();
      const auto start = Clock::now();
      if (auto r = tavlio::storage::save_recovery(ctx, payload); !r) return state.SkipWithError(r.error().c_str());
      window.push_back(
          {write_bytes() - before, static_cast<double>(PageSessionModel::quote(payload).size() + 10), ms_since(start)});
    }
    report(state, window, label);
  }
  StorageContext next_run = ctx;
  next_run.recovery.reset();
  const auto start = Clock::now();
  auto loaded = tavlio::storage::load_recovery(next_run);
  state.counters["load_ms_30k"] = ms_since(start);
  state.counters["recovery_file_MB_30k"] =
      static_cast<double>(fs::file_size(ctx.app_data_dir / "recovery.json")) / (1024.0 * 1024.0);
}

void BM_StorageRecoverySession30000Inputs(benchmark::State& state) {
  const char* whole = std::getenv("TAVLIO_BENCH_WHOLE_SAVES");
  for (auto _ : state) {
    if (whole && std::string(whole) == "1") whole_session(state);
    else
      journal_session(state);
  }
}
BENCHMARK(BM_StorageRecoverySession30000Inputs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
