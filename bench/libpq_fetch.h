// libpq's own fetch of a query, every value read as an application reads
// it: the floor that the routes to the server are measured against.
#pragma once

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstddef>
#include <memory>

namespace pik_bench {

// The sum keeps the reads from being optimized away.
inline std::size_t SumOfValues(const PGresult* res) {
  std::size_t sum = 0;
  const int rows = PQntuples(res), cols = PQnfields(res);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      sum += static_cast<std::size_t>(PQgetlength(res, r, c)) + static_cast<unsigned char>(*PQgetvalue(res, r, c));
  return sum;
}

// One PQexec of `query` on `conn`, every value read; 0 rows when it failed.
inline std::size_t FetchRound(PGconn* conn, const char* query, int& rows) {
  const std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn, query), &PQclear);
  rows = PQresultStatus(res.get()) == PGRES_TUPLES_OK ? PQntuples(res.get()) : 0;
  return SumOfValues(res.get());
}

// The benchmark's loop: `query` on a connection made from `conninfo`,
// expected to give `rows` rows.
inline void FetchWithPQexec(benchmark::State& state, const char* conninfo, const char* query, int rows) {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(conninfo), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(conn.get()));
    return;
  }
  for (auto _ : state) {
    int got = 0;
    benchmark::DoNotOptimize(FetchRound(conn.get(), query, got));
    if (got != rows) {
      state.SkipWithError("the query failed");
      return;
    }
  }
}

}  // namespace pik_bench
