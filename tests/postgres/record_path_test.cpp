// The records of the libpq binding reach the list as it holds them.
#include "tests/common/record_path.h"

#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

TEST(PgRecordPath, RowsAreShownAsHeld) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  auto conn = postgres::Connection::Open(TestConninfo(*server));
  postgres::DataAccess data;
  ExpectRowsShownAsHeld(data, conn, RecordPath::PostgresQuery());
}

}  // namespace
}  // namespace pik_test
