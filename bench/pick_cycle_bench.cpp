// One whole pick cycle over 32,768 records of 4 columns on the headless host,
// beside the plain SQLite loop that any picker must at least run: prepare,
// step, column_text. Prints the time ratio and the cycle's peak heap use
// against the result's text bytes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/bench_data.h"
#include "bench/ratio_reporter.h"
#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"

// ---- heap accounting: live bytes and their peak
namespace {
std::atomic<std::size_t> g_live{0}, g_peak{0};
void Note(std::size_t n) {
  std::size_t now = g_live += n;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// GCC sees free() inside operator delete as a mismatch; it is the pair of
// the malloc() in operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) throw std::bad_alloc();
  Note(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using pik_bench::Database;
using pik_bench::Define;
using pik_bench::kQuery;
using pik_bench::kRows;

std::size_t TextBytes() {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Database()->Handle(), kQuery, -1, &st, nullptr);
  std::size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int i = 0; i < 4; ++i) {
      sqlite3_column_text(st, i);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
    }
  sqlite3_finalize(st);
  return bytes;
}

void BM_PlainSqliteLoop(benchmark::State& state) {
  sqlite3* db = Database()->Handle();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
    std::size_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < 4; ++i) sum += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(st, i)) & 1;
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainSqliteLoop)->Unit(benchmark::kMillisecond);

void BM_PickCycle(benchmark::State& state) {
  sqlite::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  Define(pik);
  std::size_t peak = 0;
  for (auto _ : state) {
    host.ClearMessages();
    host.Script({headless::Action::SelectRow(kRows - 1), headless::Action::Enter()});
    const std::size_t base = g_live.load();
    g_peak = base;
    rt::Boolean picked = pik.ShowPik();
    peak = std::max(peak, g_peak.load() - base);
    if (picked != rt::True || pik.SelectedText(0) != u"C32767") state.SkipWithError("wrong pick");
  }
  const double text = static_cast<double>(TextBytes());
  state.counters["text_bytes"] = text;
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_over_text"] = static_cast<double>(peak) / text;
}
BENCHMARK(BM_PickCycle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return pik_bench::RunWithRatio(
      argc, argv, {"BM_PickCycle", "BM_PlainSqliteLoop", "pick cycle / plain loop (target <= 2x)"});
}
