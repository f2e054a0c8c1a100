// The libpq binding on the local PostgreSQL test server, in one run:
//  - one pick cycle over 32,768 records of 4 columns beside libpq's own
//    fetch of the same query (PQexec, then every value read), and the
//    binding's recordset alone between them;
//  - the peak memory of a process that reads a 2,000,000-record query
//    through the binding with the cut, beside one that reads 30,000
//    records (each in a process of its own, as the command would; the
//    figure is its peak resident size, shown as the run's time in
//    microseconds per kilobyte so that the ratio line can set them side by
//    side).
// With --measure=libpq or --measure=pick, five rounds of one route for
// counting the client's instructions under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*Measured*' pik_postgres_bench --measure=pick
// Needs the server's environment (tests/odbc/pg_server.sh writes it).
#include <libpq-fe.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/libpq_fetch.h"
#include "bench/odbc/odbc_bench_common.h"
#include "bench/ratio_reporter.h"
#include "platform/postgres/pg_data.h"
#include "testenv/pg_test_env.h"

extern char** environ;

namespace {

using pik_bench::kQuery;
using pik_bench::kRows;

constexpr char kChildFlag[] = "--read-rows=";
constexpr std::int32_t kCut = 32767;
constexpr long kLongResult = 2000000, kShortResult = 30000;
constexpr double kSecondsPerKilobyte = 1e-6;

std::optional<pik_test::PgServer> g_server;
std::string g_self;

void BM_LibpqFetch(benchmark::State& state) {
  pik_bench::FetchWithPQexec(state, pik_test::TestConninfo(*g_server).c_str(), kQuery, kRows);
}
BENCHMARK(BM_LibpqFetch)->Unit(benchmark::kMillisecond);

// libpq on the binding's way, without the binding: the read-only
// transaction and the cursor read in blocks, every value read; what the
// protocol costs beside PQexec.
void BM_LibpqCursorFetch(benchmark::State& state) {
  postgres::ConnectionHandle conn(PQconnectdb(pik_test::TestConninfo(*g_server).c_str()));
  for (auto _ : state) {
    postgres::ResultHandle(PQexec(conn.get(), "BEGIN TRANSACTION READ ONLY"));
    postgres::ResultHandle(PQexecParams(conn.get(),
                                        (std::string("DECLARE c NO SCROLL CURSOR FOR ") + kQuery).c_str(), 0,
                                        nullptr, nullptr, nullptr, nullptr, 0));
    std::size_t sum = 0;
    int rows = 0;
    for (;;) {
      postgres::ResultHandle res(PQexec(conn.get(), "FETCH FORWARD 4096 FROM c"));
      const int n = PQntuples(res.get()), cols = PQnfields(res.get());
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < cols; ++c)
          sum += static_cast<std::size_t>(PQgetlength(res.get(), r, c)) +
                 static_cast<unsigned char>(*PQgetvalue(res.get(), r, c));
      rows += n;
      if (n < 4096) break;
    }
    postgres::ResultHandle(PQexec(conn.get(), "ROLLBACK"));
    if (rows != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LibpqCursorFetch)->Unit(benchmark::kMillisecond);

// Reads with a cut, as pik does, one above the result's size so that every
// record is read: the query stopped by the server at the cut.
constexpr std::int32_t kAboveTheRows = kRows + 1;

// The recordset alone: open (every record read and kept), count.
void BM_RecordsetOpen(benchmark::State& state) {
  auto conn = postgres::Connection::Open(pik_test::TestConninfo(*g_server));
  conn->SetReadOptions({kAboveTheRows, {}});
  postgres::DataAccess data;
  pik_bench::RunRecordsetOpens(state, data, conn, kQuery);
}
BENCHMARK(BM_RecordsetOpen)->Unit(benchmark::kMillisecond);

void BM_PickCycleOverLibpq(benchmark::State& state) {
  auto conn = postgres::Connection::Open(pik_test::TestConninfo(*g_server));
  conn->SetReadOptions({kAboveTheRows, {}});
  postgres::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleOverLibpq)->Unit(benchmark::kMillisecond);

// Without a cut the records come through a cursor, in blocks.
void BM_PickCycleOverLibpqCursor(benchmark::State& state) {
  auto conn = postgres::Connection::Open(pik_test::TestConninfo(*g_server));
  postgres::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleOverLibpqCursor)->Unit(benchmark::kMillisecond);

// For counting instructions (callgrind --toggle-collect='*Measured*'):
// `times` rounds of one route, after one that warms up, outside the
// benchmark library's own loop.
constexpr char kMeasureFlag[] = "--measure=";
constexpr int kMeasuredRounds = 5;

std::size_t LibpqRound(PGconn* conn) {
  int rows = 0;
  return pik_bench::FetchRound(conn, kQuery, rows);
}
__attribute__((noinline)) std::size_t MeasuredLibpq(PGconn* conn, int times) {
  std::size_t sum = 0;
  for (int i = 0; i < times; ++i) sum += LibpqRound(conn);
  return sum;
}
bool PickRound(headless::Host& host, control::Pik& pik) {
  host.ClearMessages();
  host.Script({headless::Action::SelectRow(kRows - 1), headless::Action::Enter()});
  return pik.ShowPik() == rt::True && pik.SelectedText(0) == u"C32767";
}
__attribute__((noinline)) bool MeasuredPick(headless::Host& host, control::Pik& pik, int times) {
  bool ok = true;
  for (int i = 0; i < times; ++i) ok = PickRound(host, pik) && ok;
  return ok;
}

int Measure(const std::string& route) {
  if (route == "libpq") {
    postgres::ConnectionHandle conn(PQconnectdb(pik_test::TestConninfo(*g_server).c_str()));
    LibpqRound(conn.get());
    benchmark::DoNotOptimize(MeasuredLibpq(conn.get(), kMeasuredRounds));
    return 0;
  }
  auto conn = postgres::Connection::Open(pik_test::TestConninfo(*g_server));
  conn->SetReadOptions({kAboveTheRows, {}});
  postgres::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik_bench::Define(pik);
  pik.ActiveConnection(conn);
  if (!PickRound(host, pik)) return 1;
  return MeasuredPick(host, pik, kMeasuredRounds) ? 0 : 1;
}

// In the child: the query of `rows` records read with the cut.
int ReadInChild(long rows) {
  auto conn = postgres::Connection::Open(pik_test::TestConninfo(*g_server));
  conn->SetReadOptions({kCut, {}});
  postgres::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(rt::FromUtf8("SELECT 'C' || i, 'Customer number ' || i, 'City ' || (i % 97), (i * 37 % 10000) / 100.0 "
                        "FROM generate_series(1, " +
                        std::to_string(rows) + ") i"),
           conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  if (rs->RecordCount() != std::min<long>(rows, kCut) || conn->LastResultCut() != (rows > kCut)) return 1;
  // Its own peak, from the kernel: a size taken by the parent (wait4's
  // figure counts the parent's pages at the spawn) would hide the reading's.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
  return 0;
}

// The child's peak resident size in kilobytes, as it says it; 0 when it
// failed.
long PeakOfChild(long rows) {
  const std::string flag = kChildFlag + std::to_string(rows);
  char* argv[] = {g_self.data(), const_cast<char*>(flag.c_str()), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string said;
  char buf[64];
  for (ssize_t n; spawned && (n = read(fds[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return std::strtol(said.c_str(), nullptr, 10);
}

void PeakMemory(benchmark::State& state, long rows) {
  long peak = 0;
  for (auto _ : state) {
    peak = PeakOfChild(rows);
    if (peak == 0) {
      state.SkipWithError("the reading process failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(peak) * kSecondsPerKilobyte);
  }
  state.counters["peak_kB"] = static_cast<double>(peak);
}
void BM_PeakMemoryLongResult(benchmark::State& state) { PeakMemory(state, kLongResult); }
void BM_PeakMemoryShortResult(benchmark::State& state) { PeakMemory(state, kShortResult); }
BENCHMARK(BM_PeakMemoryLongResult)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeakMemoryShortResult)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  g_server = pik_test::TestServer();
  if (!g_server) {
    std::fprintf(stderr, "%s\n", pik_test::kNoServer);
    return 1;
  }
  if (argc == 2 && std::strncmp(argv[1], kChildFlag, sizeof kChildFlag - 1) == 0) {
    try {
      return ReadInChild(std::strtol(argv[1] + sizeof kChildFlag - 1, nullptr, 10));
    } catch (const rt::Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (argc == 2 && std::strncmp(argv[1], kMeasureFlag, sizeof kMeasureFlag - 1) == 0)
    return Measure(argv[1] + sizeof kMeasureFlag - 1);
  g_self = "/proc/self/exe";
  char path[4096];
  if (const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1); n > 0)
    g_self.assign(path, static_cast<std::size_t>(n));
  return pik_bench::RunWithRatio(
      argc, argv,
      pik_bench::RatioReporter(std::vector<pik_bench::Ratio>{
          {"BM_PickCycleOverLibpq", "BM_LibpqFetch", "libpq pick cycle / PQexec fetch (target <= 1.15x)"},
          {"BM_PickCycleOverLibpqCursor", "BM_LibpqFetch", "libpq pick cycle without a cut / PQexec fetch"},
          {"BM_PeakMemoryLongResult", "BM_PeakMemoryShortResult",
           "peak memory, 2,000,000 records cut / 30,000 records (target <= 1.5x)"}}));
}
