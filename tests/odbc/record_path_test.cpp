// The records of the ODBC binding reach the list as it holds them, on both
// backends, directly and through the any-source access.
#include "tests/common/record_path.h"

#include "platform/odbc/any_data_access.h"
#include "tests/odbc/odbc_backends.h"

namespace pik_test {
namespace {

class OdbcRecordPath : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { PIK_CONNECT_OR_SKIP(GetParam(), false, conn); }
  std::string Query() const {
    return GetParam() == Backend::kPostgres ? RecordPath::PostgresQuery() : RecordPath::SqliteQuery();
  }
  std::shared_ptr<odbc::Connection> conn;
};

TEST_P(OdbcRecordPath, RowsAreShownAsHeld) {
  odbc::DataAccess data;
  ExpectRowsShownAsHeld(data, conn, Query());
}

TEST_P(OdbcRecordPath, AnySourceShowsTheRowsAsHeld) {
  odbc::AnyDataAccess data;
  ExpectRowsShownAsHeld(data, conn, Query());
}

INSTANTIATE_TEST_SUITE_P(Backends, OdbcRecordPath, ::testing::Values(Backend::kPostgres, Backend::kSqlite),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace pik_test
