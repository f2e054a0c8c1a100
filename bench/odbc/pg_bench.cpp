// One pick cycle over ODBC on the local PostgreSQL test server, beside
// libpq's own fetch of the same query (PQexec, then every value read), in
// the same run; between them, the driver's own run and fetch of the query
// and the binding's recordset alone, to show where the time goes. First,
// the peak memory of a query of 2,000,000 rows cut at the pick's 32,767
// against one of 30,000 rows, each read in a process of its own. Needs the
// server's environment (tests/odbc/pg_server.sh writes it; scripts/test.sh
// exports it while the tests run).
#include <libpq-fe.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/libpq_fetch.h"
#include "bench/odbc/odbc_bench_common.h"
#include "bench/ratio_reporter.h"
#include "platform/odbc/handle.h"
#include "platform/odbc/odbc_data.h"
#include "testenv/odbc_test_env.h"
#include "testenv/pg_test_env.h"

namespace {

using pik_bench::kQuery;
using pik_bench::kRows;

std::optional<pik_test::PgServer> g_server;

// The driver's own cursor, read in blocks as the binding once had it.
constexpr char kDriversCursor[] = "UseDeclareFetch=1;Fetch=4096";

void BM_LibpqFetch(benchmark::State& state) {
  const std::string conninfo = "host=" + g_server->host + " port=" + g_server->port +
                               " dbname=" + g_server->database + " user=" + g_server->user +
                               " password=" + g_server->password;
  pik_bench::FetchWithPQexec(state, conninfo.c_str(), kQuery, kRows);
}
BENCHMARK(BM_LibpqFetch)->Unit(benchmark::kMillisecond);

// The driver alone: the query run and every cell fetched into row-wise
// bound buffers (UTF-8 where the binding reads it, else UTF-16), 256 rows a
// call, the way the binding fetches; the floor that any ODBC route to the
// server stands on.
void BM_PlainOdbcLoop(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server));
  constexpr SQLULEN kBlock = 256;
  constexpr SQLLEN kCell = 128;  // bytes of one cell: every value of the data fits
  constexpr SQLLEN kRowBytes = 4 * (kCell + static_cast<SQLLEN>(sizeof(SQLLEN)));
  std::vector<char> buffer(kBlock * kRowBytes);
  for (auto _ : state) {
    odbc::StmtHandle stmt;
    stmt.Allocate(conn->Handle());
    std::u16string sql = rt::FromUtf8(kQuery);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt.Get(), reinterpret_cast<SQLWCHAR*>(sql.data()), SQL_NTS))) {
      state.SkipWithError("the query failed");
      return;
    }
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(kRowBytes), 0);
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0);
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLUSMALLINT c = 0; c < 4; ++c) {
      char* cell = buffer.data() + c * (kCell + sizeof(SQLLEN));
      SQLBindCol(stmt.Get(), c + 1, conn->ReadsUtf8() ? SQL_C_CHAR : SQL_C_WCHAR, cell, kCell,
                 reinterpret_cast<SQLLEN*>(cell + kCell));
    }
    std::size_t rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt.Get()))) rows += fetched;
    if (rows != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_PlainOdbcLoop)->Unit(benchmark::kMillisecond);

// The binding's recordset alone: open (every row read and kept), count.
void BM_RecordsetOpen(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server));
  odbc::DataAccess data;
  pik_bench::RunRecordsetOpens(state, data, conn, kQuery);
}
BENCHMARK(BM_RecordsetOpen)->Unit(benchmark::kMillisecond);

void BM_RecordsetOpenThroughTheDriversCursor(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server, kDriversCursor));
  odbc::DataAccess data;
  pik_bench::RunRecordsetOpens(state, data, conn, kQuery);
}
BENCHMARK(BM_RecordsetOpenThroughTheDriversCursor)->Unit(benchmark::kMillisecond);

void BM_PickCycleOverOdbc(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server));
  odbc::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleOverOdbc)->Unit(benchmark::kMillisecond);

void BM_PickCycleThroughTheDriversCursor(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server, kDriversCursor));
  odbc::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleThroughTheDriversCursor)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- peak memory of a bounded read

constexpr std::int32_t kCut = 32767;  // the most rows a pick shows
constexpr char kHugeQuery[] = "select i, 'x' || i from generate_series(1, 2000000) i";
constexpr char kSmallQuery[] = "select i, 'x' || i from generate_series(1, 30000) i";

// The process's peak resident memory so far, in kB (VmHWM); 0 unknown.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmHWM:") return (status >> kb) ? kb : 0;
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// The peak memory of a process that connects, reads `sql` with the cut and
// counts its records; -1 when that failed.
long PeakOfOneRead(const char* sql, std::int32_t* records, const std::string& extra = "") {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long result[2] = {-1, 0};
    try {
      auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server, extra));
      conn->SetRowLimit(kCut);
      odbc::DataAccess data;
      auto rs = data.CreateRecordset();
      rs->Open(rt::FromUtf8(sql), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
      result[1] = rs->RecordCount();
      result[0] = PeakResidentKb();
    } catch (...) {
    }
    (void)!write(fds[1], result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  long result[2] = {-1, 0};
  const bool read = child > 0 && ::read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  *records = static_cast<std::int32_t>(result[1]);
  return read ? result[0] : -1;
}

void ReportPeakMemory() {
  std::int32_t hugeRecords = 0, smallRecords = 0;
  const long huge = PeakOfOneRead(kHugeQuery, &hugeRecords), small = PeakOfOneRead(kSmallQuery, &smallRecords);
  if (huge <= 0 || small <= 0) {
    std::printf("peak memory: a read failed\n");
    return;
  }
  std::printf("peak memory, 2,000,000 rows cut at %d (%d kept): %ld kB; 30,000 rows: %ld kB\n", kCut, hugeRecords,
              huge, small);
  std::printf("peak memory 2,000,000 rows / 30,000 rows (target <= 1.5x): %.2fx\n",
              static_cast<double>(huge) / static_cast<double>(small));
  std::int32_t cursorRecords = 0;
  const long cursor = PeakOfOneRead(kHugeQuery, &cursorRecords, kDriversCursor);
  if (cursor > 0)
    std::printf("peak memory, 2,000,000 rows cut, server parameters / the driver's cursor: %.2fx\n",
                static_cast<double>(huge) / static_cast<double>(cursor));
}

int main(int argc, char** argv) {
  g_server = pik_test::TestServer();
  if (!g_server) {
    std::fprintf(stderr, "%s\n", pik_test::kNoServer);
    return 1;
  }
  ReportPeakMemory();
  return pik_bench::RunWithRatio(
      argc, argv,
      pik_bench::RatioReporter(
          {{"BM_PickCycleOverOdbc", "BM_LibpqFetch", "ODBC pick cycle / libpq fetch (target <= 2.0x)"},
           {"BM_PickCycleOverOdbc", "BM_PickCycleThroughTheDriversCursor",
            "ODBC pick cycle, server parameters / the driver's cursor"},
           {"BM_RecordsetOpen", "BM_RecordsetOpenThroughTheDriversCursor",
            "ODBC recordset open, server parameters / the driver's cursor"}}));
}
