// The records of SQLite reach the list as the binding holds them, directly
// and through the any-source access.
#include "tests/common/record_path.h"

#include "platform/odbc/any_data_access.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_test {
namespace {

TEST(RecordPath, SqliteRowsAreShownAsHeld) {
  auto db = sqlite::Connection::OpenMemory();
  sqlite::DataAccess data;
  ExpectRowsShownAsHeld(data, db, RecordPath::SqliteQuery());
}

TEST(RecordPath, AnySourceOverSqliteShowsTheRowsAsHeld) {
  auto db = sqlite::Connection::OpenMemory();
  odbc::AnyDataAccess data;
  ExpectRowsShownAsHeld(data, db, RecordPath::SqliteQuery());
}

}  // namespace
}  // namespace pik_test
