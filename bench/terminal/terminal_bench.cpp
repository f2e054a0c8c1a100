// From the call of ShowPik to the first full screen of the dialog on a
// terminal (a pseudo-terminal, 80 x 24, whose output is read and thrown
// away), for 32,768 records of 4 columns; beside the whole headless pick
// cycle on the same data, which fills the same list and draws nothing.
// Also counts the rows whose cells the first screen read: only the ones in
// view, whatever the length of the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/bench_data.h"
#include "bench/ratio_reporter.h"
#include "control/pik.h"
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

}  // namespace

int main(int argc, char** argv) {
  return pik_bench::RunWithRatio(argc, argv,
                                 {"BM_TerminalFirstScreen", "BM_HeadlessCycle",
                                  "terminal first screen / headless cycle (target <= 1.5x)"});
}
