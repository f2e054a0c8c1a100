// pik's first screen for a query of 1,000,000 records, cut at 32,767 as pik
// cuts it (the connection's row limit, so reading stops there), beside the
// first screen of a query of exactly 32,767 records; both from the start of
// pik's own reading of the result (before any dialog) to the first full
// screen of the dialog on a pseudo-terminal of 80 x 24.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/pik/options.h"
#include "apps/pik/prefetch.h"
#include "bench/ratio_reporter.h"
#include "control/pik.h"
#include "platform/headless/headless.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/pseudo_terminal.h"
#include "platform/terminal/terminal_host.h"

namespace {

constexpr int kMillion = 1000000;

// Two tables of 4 columns: `big` with a million records, `fits` with as
// many as the list holds.
std::shared_ptr<sqlite::Connection> Database() {
  static std::shared_ptr<sqlite::Connection> db = [] {
    auto c = sqlite::Connection::OpenMemory();
    c->Execute(
        "CREATE TABLE big (code TEXT, name TEXT, city TEXT, amount REAL);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
        std::to_string(kMillion) +
        ") INSERT INTO big SELECT printf('C%07d', i), printf('Customer number %d', i),"
        " printf('City %d', i % 97), (i * 37 % 10000) / 100.0 FROM n;"
        "CREATE TABLE fits AS SELECT * FROM big LIMIT " +
        std::to_string(pik_app::kMaxRows) + ";");
    c->SetReadOptions({.rowLimit = pik_app::kMaxRows});
    return c;
  }();
  return db;
}

void FirstScreen(benchmark::State& state, const char* query) {
  terminal::PseudoTerminal pty;
  if (!pty.Ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::shared_ptr<sqlite::Connection> db = Database();
  sqlite::DataAccess sqliteData;
  pik_app::PrefetchedData data(sqliteData);
  terminal::Host::Options options;
  options.in = pty.In();
  options.out = pty.Out();
  options.term = "xterm";
  terminal::Host host(data, options);
  host.Open();
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(db);
  pik.PikSQL(rt::FromUtf8(query));
  pik.AddHeader(0, u"Code", 1080);
  pik.AddHeader(1, u"Name", 2400);
  pik.AddHeader(2, u"City", 1500);
  pik.AddHeader(3, u"Amount", 900);

  using Clock = std::chrono::steady_clock;
  Clock::time_point start, firstScreen;
  bool seen = false;
  host.onFrame = [&] {
    if (seen || host.TopWindow() == nullptr) return;
    seen = true;
    firstScreen = Clock::now();
    host.PushKey(27);  // Esc: the cycle ends, unmeasured
  };
  std::int32_t records = 0;
  for (auto _ : state) {
    seen = false;
    start = Clock::now();
    records = data.Prefetch(rt::FromUtf8(query), db).RecordCount();
    pik.ShowPik();
    if (!seen) {
      state.SkipWithError("the dialog was never drawn");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstScreen - start).count());
  }
  host.Close();
  state.counters["records_read"] = records;
  state.counters["cut"] = db->LastResultCut() ? 1 : 0;
}

void BM_FirstScreenOfAMillionCut(benchmark::State& state) {
  FirstScreen(state, "SELECT code, name, city, amount FROM big");
}
BENCHMARK(BM_FirstScreenOfAMillionCut)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstScreenOf32767(benchmark::State& state) {
  FirstScreen(state, "SELECT code, name, city, amount FROM fits");
}
BENCHMARK(BM_FirstScreenOf32767)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return pik_bench::RunWithRatio(argc, argv,
                                 {"BM_FirstScreenOfAMillionCut", "BM_FirstScreenOf32767",
                                  "first screen, 1,000,000 records cut / 32,767 records (target <= 1.5x)"});
}
