// What both ODBC benchmarks share: one pick cycle on the headless host over
// 32,768 records of 4 columns, picking the last one.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/bench_data.h"
#include "control/pik.h"
#include "platform/headless/headless.h"

namespace pik_bench {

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
