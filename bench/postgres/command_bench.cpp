// The pik command as a whole process on the PostgreSQL test server, beside
// psql: `pik --pg ... --select-1` of a query of one row, which prints it
// without the dialog, and `psql -X -Atc` of the same query on the same
// connection text; each from the spawn to the exit, its output thrown away.
// What pik costs beyond the connection and the query is its own start, its
// checks and its end. Without psql (Debian's) its benchmark says so.
// Needs the server's environment (tests/odbc/pg_server.sh writes it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "testenv/pg_test_env.h"

extern char** environ;

namespace {

constexpr char kOneRow[] = "SELECT code, name FROM items WHERE code = 'A1'";
constexpr int kIterations = 40;

std::optional<pik_test::PgServer> g_server;

// Runs argv to its end, standard input and output on /dev/null: its time
// in seconds, or nullopt when it could not be started or failed.
std::optional<double> RunToEnd(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MeasureRuns(benchmark::State& state, const std::vector<std::string>& argv, const char* failed) {
  for (auto _ : state) {
    const std::optional<double> seconds = RunToEnd(argv);
    if (!seconds) {
      state.SkipWithError(failed);
      return;
    }
    state.SetIterationTime(*seconds);
  }
}

void BM_PikSelectOne(benchmark::State& state) {
  MeasureRuns(state, {PIK_BIN, "--pg", pik_test::TestConninfo(*g_server), "--sql", kOneRow, "--select-1"},
              "pik --select-1 failed");
}
BENCHMARK(BM_PikSelectOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void BM_PsqlSameQuery(benchmark::State& state) {
  MeasureRuns(state, {"psql", "-X", "-Atc", kOneRow, pik_test::TestConninfo(*g_server)},
              "psql is not installed, or failed");
}
BENCHMARK(BM_PsqlSameQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

int main(int argc, char** argv) {
  g_server = pik_test::TestServer();
  if (!g_server) {
    std::fprintf(stderr, "%s\n", pik_test::kNoServer);
    return 1;
  }
  return pik_bench::RunWithRatio(argc, argv,
                                 pik_bench::RatioReporter("BM_PikSelectOne", "BM_PsqlSameQuery",
                                                          "pik --select-1 / psql -Atc, one row (target <= 1.2x)"));
}
