// What the server and ODBC benchmarks share, over 32,768 records of 4
// columns: a recordset opened and counted, and one pick cycle on the
// headless host picking the last record.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/bench_data.h"
#include "control/pik.h"
#include "platform/headless/headless.h"

namespace pik_bench {

// The recordset alone, each iteration: open (every record read and kept),
// count.
inline void RunRecordsetOpens(benchmark::State& state, host::DataAccess& data, const host::ConnectionRef& conn,
                              const char* query) {
  const rt::Text sql = rt::FromUtf8(query);
  for (auto _ : state) {
    auto rs = data.CreateRecordset();
    rs->Open(sql, conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    if (rs->RecordCount() != kRows) state.SkipWithError("wrong row count");
  }
}

inline void RunPickCycles(benchmark::State& state, host::DataAccess& data, const host::ConnectionRef& conn) {
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  Define(pik);
  pik.ActiveConnection(conn);
  for (auto _ : state) {
    host.ClearMessages();
    host.Script({headless::Action::SelectRow(kRows - 1), headless::Action::Enter()});
    if (pik.ShowPik() != rt::True || pik.SelectedText(0) != u"C32767") state.SkipWithError("wrong pick");
  }
}

}  // namespace pik_bench
