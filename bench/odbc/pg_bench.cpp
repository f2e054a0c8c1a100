// One pick cycle over ODBC on the local PostgreSQL test server, beside
// libpq's own fetch of the same query (PQexec, then every value read), in
// the same run; between them, the driver's own run and fetch of the query
// and the binding's recordset alone, to show where the time goes. Needs the server's environment (tests/odbc/pg_server.sh
// writes it; scripts/test.sh exports it while the tests run).
#include <libpq-fe.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/odbc/odbc_bench_common.h"
#include "bench/ratio_reporter.h"
#include "platform/odbc/odbc_data.h"
#include "testenv/odbc_test_env.h"

namespace {

using pik_bench::kQuery;
using pik_bench::kRows;

std::optional<pik_test::PgServer> g_server;

void BM_LibpqFetch(benchmark::State& state) {
  const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* values[] = {g_server->host.c_str(), g_server->port.c_str(), g_server->database.c_str(),
                          g_server->user.c_str(), g_server->password.c_str(), nullptr};
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdbParams(keys, values, 0), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(conn.get()));
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn.get(), kQuery), &PQclear);
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) != kRows) {
      state.SkipWithError("the query failed");
      return;
    }
    std::size_t sum = 0;
    const int rows = PQntuples(res.get()), cols = PQnfields(res.get());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        sum += static_cast<std::size_t>(PQgetlength(res.get(), r, c)) +
               static_cast<unsigned char>(*PQgetvalue(res.get(), r, c));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LibpqFetch)->Unit(benchmark::kMillisecond);

// The driver alone: the query run and every cell fetched into row-wise
// bound UTF-16 buffers, 256 rows a call, the way the binding fetches; the
// floor that any ODBC route to the server stands on.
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
      SQLBindCol(stmt.Get(), c + 1, SQL_C_WCHAR, cell, kCell, reinterpret_cast<SQLLEN*>(cell + kCell));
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
  const rt::Text sql = rt::FromUtf8(kQuery);
  for (auto _ : state) {
    auto rs = data.CreateRecordset();
    rs->Open(sql, conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    if (rs->RecordCount() != kRows) state.SkipWithError("wrong row count");
  }
}
BENCHMARK(BM_RecordsetOpen)->Unit(benchmark::kMillisecond);

void BM_PickCycleOverOdbc(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::PgConnectionString(*g_server));
  odbc::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleOverOdbc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_server = pik_test::TestServer();
  if (!g_server) {
    std::fprintf(stderr, "%s\n", pik_test::kNoServer);
    return 1;
  }
  return pik_bench::RunWithRatio(argc, argv,
                                 {"BM_PickCycleOverOdbc", "BM_LibpqFetch", "ODBC pick cycle / libpq fetch (target <= 1.5x)"});
}
