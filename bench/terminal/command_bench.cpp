// The pik command as a whole process, beside the tools a user would compare
// it with, on the same million rows:
// - reading a 1,000,000-row TSV (pik --tsv, to its count) beside
//   `sqlite3 .import` of the same file: time and peak memory (ru_maxrss);
// - one filter keystroke past the cut on 1,000,000 SQLite rows (the rows
//   the source finds, shown) beside fzf's keystroke on the same rows as
//   lines; each timed from the key to the last byte drawn.
// Without sqlite3 or fzf (Debian's) their benchmark says so.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/terminal/pty_watch.h"
#include "platform/sqlite/sqlite_data.h"

extern char** environ;

namespace {

constexpr int kMillion = 1000000;
constexpr double kKiBPerMiB = 1024;

// The rows: four columns, every code unique, as the cut benchmark has them.
struct Files {
  std::string dir, tsv, db;
};

const Files& Fixture() {
  static const Files files = [] {
    Files f;
    char tmpl[] = "/tmp/pikcmdbench.XXXXXX";
    f.dir = mkdtemp(tmpl);
    f.tsv = f.dir + "/rows.tsv";
    f.db = f.dir + "/rows.db";
    {
      std::ofstream out(f.tsv, std::ios::binary);
      out << "code\tname\tcity\tamount\n";
      char line[128];
      for (int i = 0; i < kMillion; ++i) {
        std::snprintf(line, sizeof line, "C%07d\tCustomer number %d\tCity %d\t%.2f\n", i, i, i % 97,
                      (i * 37 % 10000) / 100.0);
        out << line;
      }
    }
    auto c = sqlite::Connection::OpenFile(f.db, false);
    c->Execute(
        "CREATE TABLE big (code TEXT, name TEXT, city TEXT, amount REAL);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
        std::to_string(kMillion) +
        ") INSERT INTO big SELECT printf('C%07d', i), printf('Customer number %d', i),"
        " printf('City %d', i % 97), (i * 37 % 10000) / 100.0 FROM n;");
    return f;
  }();
  return files;
}

struct Finished {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

// Runs argv to its end, its output to /dev/null; its time and peak memory.
Finished RunToEnd(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Finished f;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return f;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peakMiB = static_cast<double>(usage.ru_maxrss) / kKiBPerMiB;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

void MeasureRuns(benchmark::State& state, const std::vector<std::string>& argv, const char* missing) {
  double peak = 0;
  for (auto _ : state) {
    const Finished f = RunToEnd(argv);
    if (!f.ok) {
      state.SkipWithError(missing);
      return;
    }
    state.SetIterationTime(f.seconds);
    peak = std::max(peak, f.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
}

constexpr int kLoadIterations = 3;

void BM_PikReadsTsv(benchmark::State& state) {
  MeasureRuns(state, {PIK_BIN, "--tsv", Fixture().tsv, "--sql", "SELECT count(*) FROM input", "--select-1"},
              "pik failed");
}
BENCHMARK(BM_PikReadsTsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kLoadIterations);

void BM_SqliteImportsTsv(benchmark::State& state) {
  MeasureRuns(state,
              {"sqlite3", ":memory:", "-cmd", ".mode tabs", "-cmd", ".import " + Fixture().tsv + " input",
               "SELECT count(*) FROM input"},
              "sqlite3 failed or is not installed (Debian's sqlite3)");
}
BENCHMARK(BM_SqliteImportsTsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kLoadIterations);

// ------------------------------------------------- a keystroke past the cut

// One code matches, far past the cut. The measured key is the Backspace
// that widens it to ten: the rows found for the longer filter cannot
// answer the shorter one, so it goes to the source, which reads every row.
// Before each, the filter is cleared and typed anew (not measured), so
// that no rows found before answer it.
constexpr char kFilter[] = "C0999999";
constexpr char kClearFilter[] = "\x15";  // Ctrl+U
constexpr char kBackspace[] = "\x7f";
constexpr int kKeyIterations = 10;
// Longer than any search here takes: the last byte drawn before the quiet
// is the found rows'.
constexpr auto kQuiet = std::chrono::milliseconds(1000);
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kKeyLimit = std::chrono::seconds(20);

void MeasureKeystrokes(benchmark::State& state, pik_bench::PtyWatch& pty) {
  pty.Settled(kQuiet, kStartLimit);
  for (auto _ : state) {
    state.PauseTiming();
    pty.Type(kClearFilter);
    pty.Type(kFilter);
    pty.Settled(kQuiet, kKeyLimit);
    state.ResumeTiming();
    const auto start = pik_bench::PtyWatch::Clock::now();
    pty.Type(kBackspace);
    const auto settled = pty.Settled(kQuiet, kKeyLimit);
    state.SetIterationTime(std::chrono::duration<double>(settled - start).count());
  }
}

void BM_PikKeystrokePastTheCut(benchmark::State& state) {
  pik_bench::PtyWatch pty(80, 24);
  if (!pty.Spawn({PIK_BIN, "--db", Fixture().db, "--sql", "SELECT code, name, city, amount FROM big"}, "/dev/null",
                 "xterm")) {
    state.SkipWithError("cannot start pik");
    return;
  }
  MeasureKeystrokes(state, pty);
  state.counters["rows"] = kMillion;
}
BENCHMARK(BM_PikKeystrokePastTheCut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kKeyIterations);

void BM_FzfKeystrokeOnTheSameLines(benchmark::State& state) {
  pik_bench::PtyWatch pty(80, 24);
  if (!pty.Spawn({"fzf", "--exact"}, Fixture().tsv, "xterm")) {
    state.SkipWithError("cannot start fzf");
    return;
  }
  pty.Settled(kQuiet, kStartLimit);
  if (pty.Bytes() == 0) {
    state.SkipWithError("fzf is not installed (Debian's fzf)");
    return;
  }
  MeasureKeystrokes(state, pty);
  state.counters["rows"] = kMillion;
}
BENCHMARK(BM_FzfKeystrokeOnTheSameLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kKeyIterations);

}  // namespace

int main(int argc, char** argv) {
  const int rc = pik_bench::RunWithRatio(
      argc, argv,
      pik_bench::RatioReporter(
          {{"BM_PikReadsTsv", "BM_SqliteImportsTsv", "1,000,000-row TSV, time / sqlite3 .import's (target <= 1x)"},
           {"BM_PikReadsTsv", "BM_SqliteImportsTsv",
            "1,000,000-row TSV, peak memory / sqlite3 .import's (target <= 1.5x)", "peak_MiB"},
           {"BM_PikKeystrokePastTheCut", "BM_FzfKeystrokeOnTheSameLines",
            "keystroke past the cut on 1,000,000 rows / fzf's (target <= 1x)"}}));
  std::filesystem::remove_all(Fixture().dir);
  return rc;
}
