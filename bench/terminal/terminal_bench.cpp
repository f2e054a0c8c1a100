// From the call of ShowPik to the first full screen of the dialog on a
// terminal (a pseudo-terminal, 80 x 24, whose output is read and thrown
// away), for 32,768 records of 4 columns; beside the whole headless pick
// cycle on the same data, which fills the same list and draws nothing.
// Also counts the rows whose cells the first screen read: only the ones in
// view, whatever the length of the list.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "bench/bench_data.h"
#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"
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

// A pseudo-terminal whose screen output is drained by a thread.
class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    drain_ = std::thread([this] {
      char buf[65536];
      while (read(master_, buf, sizeof buf) > 0) {
      }
    });
  }
  ~Pty() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);  // ends the drain's read
    if (drain_.joinable()) drain_.join();
  }
  bool Ok() const { return in_ != nullptr && out_ != nullptr; }
  std::FILE* In() const { return in_; }
  std::FILE* Out() const { return out_; }

 private:
  int master_ = -1, slave_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::thread drain_;
};

void BM_TerminalFirstScreen(benchmark::State& state) {
  Pty pty;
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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto headless = times_.find("BM_HeadlessCycle"), first = times_.find("BM_TerminalFirstScreen");
    if (headless != times_.end() && first != times_.end() && headless->second > 0)
      std::printf("terminal first screen / headless cycle: %.2fx (target <= 1.5x)\n",
                  first->second / headless->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
