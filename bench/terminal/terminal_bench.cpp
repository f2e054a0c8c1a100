// From the call of ShowPik to the first full screen of the dialog on a
// terminal (a pseudo-terminal, 80 x 24, whose output is read and thrown
// away), for 32,768 records of 4 columns; beside the whole headless pick
// cycle on the same data, which fills the same list and draws nothing.
// Also counts the rows whose cells the first screen read: only the ones in
// view, whatever the length of the list.
//
// And one keystroke of the filter on 32,767 rows of 4 columns, from the key
// written into the pseudo-terminal to the screen settled (the last byte of
// output before 100 ms without any), beside fzf (--exact, the same kind of
// matching) on the same rows as tab-separated lines, measured the same
// way in the same run. Without fzf its benchmark says so and the keystroke
// stands beside the first screen.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_data.h"
#include "bench/ratio_reporter.h"
#include "bench/terminal/pty_watch.h"
#include "control/pik.h"
#include "platform/common/value_text.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/pseudo_terminal.h"
#include "platform/terminal/terminal_host.h"

namespace {

using pik_bench::Database;
using pik_bench::Define;
using pik_bench::kRows;

void BM_HeadlessCycle(benchmark::State& state) {
  sqlite::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  Define(pik);
  for (auto _ : state) {
    host.ClearMessages();
    host.Script({headless::Action::SelectRow(kRows - 1), headless::Action::Enter()});
    if (pik.ShowPik() != rt::True) state.SkipWithError("no pick");
  }
}
BENCHMARK(BM_HeadlessCycle)->Unit(benchmark::kMillisecond);

void BM_TerminalFirstScreen(benchmark::State& state) {
  terminal::PseudoTerminal pty;
  if (!pty.Ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  sqlite::DataAccess data;
  terminal::Host::Options options;
  options.in = pty.In();
  options.out = pty.Out();
  options.term = "xterm";
  terminal::Host host(data, options);
  host.Open();
  headless::Site site;
  control::Pik pik(host, site);
  Define(pik);

  using Clock = std::chrono::steady_clock;
  Clock::time_point start, firstScreen;
  bool seen = false;
  std::int64_t rowsDrawn = 0;
  host.onFrame = [&] {
    if (host.MessageBoxUp()) {
      host.PushKey('\r');  // the overflow message that 32,768 records bring
      return;
    }
    const terminal::Window* w = host.TopWindow();
    if (w == nullptr || seen) return;
    seen = true;
    firstScreen = Clock::now();
    if (const terminal::List* l = w->FindList("lstPik")) rowsDrawn = l->rowsDrawn;
    host.PushKey(27);  // Esc: the cycle ends, unmeasured
  };
  for (auto _ : state) {
    seen = false;
    start = Clock::now();
    pik.ShowPik();
    if (!seen) {
      state.SkipWithError("the dialog was never drawn");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstScreen - start).count());
  }
  host.Close();
  state.counters["records"] = kRows;
  state.counters["rows_drawn"] = static_cast<double>(rowsDrawn);
}
BENCHMARK(BM_TerminalFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ the filter

constexpr int kFilterRows = 32767;
constexpr int kFilterIterations = 20;
constexpr char kFilterKey[] = "7";
constexpr char kBackspace[] = "\x7f";
constexpr auto kQuiet = std::chrono::milliseconds(100);
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kKeyLimit = std::chrono::seconds(5);

std::string FilterQuery() { return std::string(pik_bench::kQuery) + " LIMIT " + std::to_string(kFilterRows); }

// One keystroke after the other, each undone (unmeasured) by a Backspace.
void MeasureKeystrokes(benchmark::State& state, pik_bench::PtyWatch& pty) {
  pty.Settled(std::chrono::milliseconds(300), kStartLimit);
  for (auto _ : state) {
    const auto start = pik_bench::PtyWatch::Clock::now();
    pty.Type(kFilterKey);
    const auto settled = pty.Settled(kQuiet, kKeyLimit);
    state.SetIterationTime(std::chrono::duration<double>(settled - start).count());
    pty.Type(kBackspace);
    pty.Settled(kQuiet, kKeyLimit);
  }
}

// The filter's dialog on a pseudo-terminal: the host, the control and the
// rows of FilterQuery, for `use` to drive through `pty`.
template <class Use>
void WithFilterDialog(benchmark::State& state, Use use) {
  pik_bench::PtyWatch pty(80, 24);
  if (!pty.Open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  sqlite::DataAccess data;
  terminal::Host::Options options;
  options.in = pty.In();
  options.out = pty.Out();
  options.term = "xterm";
  terminal::Host host(data, options);
  host.Open();
  headless::Site site;
  control::Pik pik(host, site);
  Define(pik);
  pik.PikSQL(rt::FromUtf8(FilterQuery()));
  use(pty, pik);
  host.Close();
  state.counters["rows"] = kFilterRows;
}

constexpr char kEsc[] = "\x1b";  // the cycle ends

void BM_TerminalFilterKeystroke(benchmark::State& state) {
  WithFilterDialog(state, [&](pik_bench::PtyWatch& pty, control::Pik& pik) {
    std::thread dialog([&] { pik.ShowPik(); });
    MeasureKeystrokes(state, pty);
    pty.Type(kEsc);
    dialog.join();
  });
}
BENCHMARK(BM_TerminalFilterKeystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFilterIterations);

// The first keystroke of a dialog just shown: once the index the filter
// needs is built ahead of it, it costs what the next ones cost.
void BM_TerminalFirstFilterKeystroke(benchmark::State& state) {
  WithFilterDialog(state, [&](pik_bench::PtyWatch& pty, control::Pik& pik) {
    for (auto _ : state) {
      std::thread dialog([&] { pik.ShowPik(); });
      pty.Settled(std::chrono::milliseconds(300), kStartLimit);
      const auto start = pik_bench::PtyWatch::Clock::now();
      pty.Type(kFilterKey);
      const auto settled = pty.Settled(kQuiet, kKeyLimit);
      state.SetIterationTime(std::chrono::duration<double>(settled - start).count());
      pty.Type(kEsc);
      dialog.join();
    }
  });
}
BENCHMARK(BM_TerminalFirstFilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows as pik shows them, one tab-separated line each.
std::string WriteRows() {
  char path[] = "/tmp/pikbench.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ofstream out(path);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(Database()->Handle(), FilterQuery().c_str(), -1, &st, nullptr);
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) out << '\t';
      if (sqlite3_column_type(st, c) == SQLITE_FLOAT) out << platform::RealText(sqlite3_column_double(st, c));
      else if (const unsigned char* t = sqlite3_column_text(st, c)) out << reinterpret_cast<const char*>(t);
    }
    out << '\n';
  }
  sqlite3_finalize(st);
  return path;
}

void BM_FzfFilterKeystroke(benchmark::State& state) {
  const std::string rows = WriteRows();
  pik_bench::PtyWatch pty(80, 24);
  if (rows.empty() || !pty.Spawn({"fzf", "--exact"}, rows, "xterm")) {
    state.SkipWithError("cannot start fzf");
    return;
  }
  pty.Settled(std::chrono::milliseconds(300), kStartLimit);
  if (pty.Bytes() == 0) {
    state.SkipWithError("fzf is not installed (Debian's fzf)");
    std::remove(rows.c_str());
    return;
  }
  MeasureKeystrokes(state, pty);
  std::remove(rows.c_str());
  state.counters["rows"] = kFilterRows;
}
BENCHMARK(BM_FzfFilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFilterIterations);

}  // namespace

int main(int argc, char** argv) {
  return pik_bench::RunWithRatio(
      argc, argv,
      pik_bench::RatioReporter(
          {{"BM_TerminalFirstScreen", "BM_HeadlessCycle",
            "terminal first screen / headless cycle (target <= 1.5x)"},
           {"BM_TerminalFilterKeystroke", "BM_FzfFilterKeystroke",
            "filter keystroke / fzf's (target <= 1x, and <= 16 ms)"},
           {"BM_TerminalFilterKeystroke", "BM_TerminalFirstScreen", "filter keystroke / first screen"},
           {"BM_TerminalFirstFilterKeystroke", "BM_TerminalFilterKeystroke",
            "first filter keystroke / next ones (target <= 1.5x)"},
           {"BM_TerminalFirstFilterKeystroke", "BM_FzfFilterKeystroke", "first filter keystroke / fzf's"}}));
}
