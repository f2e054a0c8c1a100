// Whole pick cycles on the headless host through libpq: the table of cases
// every server route runs (tests/odbc/pick_cases.h).
#include <gtest/gtest.h>

#include "platform/postgres/pg_data.h"
#include "tests/odbc/pick_cases.h"
#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

TEST(PgPick, CyclesEndAsOnEveryOtherDataSource) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  auto conn = postgres::Connection::Open(TestConninfo(*server));
  for (const Case& c : Cases()) {
    postgres::DataAccess data;
    ExpectPickCase(c, data, conn, c.libpq.empty() ? c.postgres : c.libpq, c.want.row, c.want,
                   FailureWords{"division by zero", "22012: "});
  }
}

}  // namespace
}  // namespace pik_test
