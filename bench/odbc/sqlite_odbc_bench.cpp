// One pick cycle through the SQLite ODBC driver beside the same cycle on
// the direct SQLite binding, both on the same database file, in one run.
#include <unistd.h>

#include <filesystem>

#include "bench/odbc/odbc_bench_common.h"
#include "bench/ratio_reporter.h"
#include "platform/odbc/odbc_data.h"
#include "platform/sqlite/sqlite_data.h"
#include "testenv/odbc_test_env.h"

namespace {

// The benchmark data copied into a file, which the ODBC driver needs.
struct DataFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("pik-odbc-bench-" + std::to_string(getpid()) + ".db")).string();
  DataFile() {
    std::filesystem::remove(path);
    pik_bench::Database()->Execute("VACUUM INTO '" + path + "'");
  }
  ~DataFile() { std::filesystem::remove(path); }
};

const DataFile& File() {
  static DataFile file;
  return file;
}

void BM_PickCycleDirectSqlite(benchmark::State& state) {
  auto conn = sqlite::Connection::OpenFile(File().path, true);
  sqlite::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleDirectSqlite)->Unit(benchmark::kMillisecond);

void BM_PickCycleSqliteOdbc(benchmark::State& state) {
  auto conn = odbc::Connection::Open(pik_test::SqliteConnectionString(File().path));
  odbc::DataAccess data;
  pik_bench::RunPickCycles(state, data, conn);
}
BENCHMARK(BM_PickCycleSqliteOdbc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return pik_bench::RunWithRatio(argc, argv,
                                 {"BM_PickCycleSqliteOdbc", "BM_PickCycleDirectSqlite",
                                  "pick cycle through the SQLite ODBC driver / direct SQLite binding"});
}
