// One whole pick cycle on the headless host, beside what any picker must at
// least do with the same rows:
//  - the plain SQLite loop: prepare, step, column_text (SQLite formats the
//    numbers, which is slow);
//  - the floor: step, read each value with its typed call, format numbers as
//    the data access does, and copy the texts once into one buffer.
// For 32,768 records of 4 columns it prints the time ratios and the cycle's
// peak heap against the result's text bytes; for 1,000 / 8,192 / 32,768
// records of 1 / 4 / 16 columns, the time and peak heap of each, so that a
// step or a fixed floor in the cost shows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>

#include "bench/bench_data.h"
#include "control/pik.h"
#include "platform/common/value_text.h"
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

constexpr int kRowsShown = 32768;
constexpr int kColumnsShown = 4;
const int kRowSteps[] = {1000, 8192, 32768};
const int kColumnSteps[] = {1, 4, 16};

struct Statement {
  explicit Statement(const std::string& sql) {
    sqlite3_prepare_v2(Database()->Handle(), sql.c_str(), -1, &st, nullptr);
  }
  ~Statement() { sqlite3_finalize(st); }
  sqlite3_stmt* st = nullptr;
};

std::size_t TextBytes(int rows, int columns) {
  Statement s(pik_bench::ShapeQuery(rows, columns));
  std::size_t bytes = 0;
  while (sqlite3_step(s.st) == SQLITE_ROW)
    for (int i = 0; i < columns; ++i) {
      sqlite3_column_text(s.st, i);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(s.st, i));
    }
  return bytes;
}

void BM_PlainLoop(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
  const std::string sql = pik_bench::ShapeQuery(rows, columns);
  for (auto _ : state) {
    Statement s(sql);
    std::size_t sum = 0;
    while (sqlite3_step(s.st) == SQLITE_ROW)
      for (int i = 0; i < columns; ++i) sum += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(s.st, i)) & 1;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Floor(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
  const std::string sql = pik_bench::ShapeQuery(rows, columns);
  std::string buffer;
  for (auto _ : state) {
    Statement s(sql);
    buffer.clear();
    while (sqlite3_step(s.st) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(s.st, i)) {
          case SQLITE_INTEGER: buffer += platform::IntegerText(sqlite3_column_int64(s.st, i)); break;
          case SQLITE_FLOAT: buffer += platform::RealText(sqlite3_column_double(s.st, i)); break;
          case SQLITE_NULL: break;
          default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.st, i));
            buffer.append(p, static_cast<std::size_t>(sqlite3_column_bytes(s.st, i)));
          }
        }
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_PickCycle(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
  sqlite::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik_bench::DefineShape(pik, rows, columns);
  char expected[16];
  std::snprintf(expected, sizeof expected, "C%05d", rows - 1);
  const rt::Text last = rt::FromUtf8(expected);
  // One cycle first, so that what the first cycle of a process sets up once
  // (the shared dialog, its design) does not count as a cycle's heap.
  host.Script({headless::Action::SelectRow(rows - 1), headless::Action::Enter()});
  pik.ShowPik();
  std::size_t peak = 0;
  for (auto _ : state) {
    host.ClearMessages();
    host.Script({headless::Action::SelectRow(rows - 1), headless::Action::Enter()});
    host.ForgetUnloaded();  // the last cycle's list, kept for inspection
    host.events.clear();    // the host's log of form events grows with every cycle
    const std::size_t base = g_live.load();
    g_peak = base;
    rt::Boolean picked = pik.ShowPik();
    peak = std::max(peak, g_peak.load() - base);
    if (picked != rt::True || pik.SelectedText(0) != last) state.SkipWithError("wrong pick");
  }
  const double text = static_cast<double>(TextBytes(rows, columns));
  state.counters["text_bytes"] = text;
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_over_text"] = static_cast<double>(peak) / text;
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int rows : kRowSteps)
    for (int columns : kColumnSteps) b->Args({rows, columns});
  b->Unit(benchmark::kMillisecond);
}
// Interleaved shape by shape, so that the machine's drift touches all three
// of a shape alike.
BENCHMARK(BM_PlainLoop)->Apply(Shapes);
BENCHMARK(BM_Floor)->Apply(Shapes);
BENCHMARK(BM_PickCycle)->Apply(Shapes);

// After the usual table: the ratios of the targets, then the cost growth.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const std::string name = r.run_name.str();
      if (!(median || (r.run_type == Run::RT_Iteration && !medians_.count(name)))) continue;
      if (median) medians_.insert(name);
      Result& out = results_[name];
      // Processor time: on a machine shared with other work, wall time
      // measures the others as well.
      out.ms = r.GetAdjustedCPUTime();
      auto peak = r.counters.find("peak_heap_bytes"), text = r.counters.find("text_bytes");
      if (peak != r.counters.end()) out.peak = peak->second;
      if (text != r.counters.end()) out.text = text->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string shown = Shape(kRowsShown, kColumnsShown);
    const Result* pick = Find("BM_PickCycle" + shown);
    const Result* plain = Find("BM_PlainLoop" + shown);
    const Result* floor = Find("BM_Floor" + shown);
    if (pick && plain)
      std::printf("pick / plain loop (%d x %d): %.2fx\n", kRowsShown, kColumnsShown, pick->ms / plain->ms);
    if (pick && floor)
      std::printf("pick / floor (%d x %d, target <= 1.15x): %.2fx\n", kRowsShown, kColumnsShown,
                  pick->ms / floor->ms);
    if (pick && pick->text > 0)
      std::printf("peak heap / text (%d x %d, target <= 1.5x): %.2fx\n", kRowsShown, kColumnsShown,
                  pick->peak / pick->text);
    std::printf("cost growth: rows x columns, pick ms, floor ms, pick / floor, peak heap KiB, peak / text\n");
    for (int rows : kRowSteps)
      for (int columns : kColumnSteps) {
        const Result* p = Find("BM_PickCycle" + Shape(rows, columns));
        const Result* f = Find("BM_Floor" + Shape(rows, columns));
        if (!p || !f) continue;
        std::printf("  %6d x %2d: %8.3f %8.3f %6.2fx %9.1f %6.2fx\n", rows, columns, p->ms, f->ms, p->ms / f->ms,
                    p->peak / 1024, p->text > 0 ? p->peak / p->text : 0);
      }
  }

 private:
  struct Result {
    double ms = 0, peak = 0, text = 0;
  };
  static std::string Shape(int rows, int columns) {
    return "/" + std::to_string(rows) + "/" + std::to_string(columns);
  }
  const Result* Find(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Result> results_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
