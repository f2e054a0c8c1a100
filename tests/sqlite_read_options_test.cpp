// The SQLite connection's read options: a row limit that stops the reading
// and says whether records were left, and values bound to named parameters.
#include <gtest/gtest.h>

#include "platform/sqlite/sqlite_data.h"
#include "tests/error_of.h"

namespace {

class ReadOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    db->Execute(
        "CREATE TABLE t(n INTEGER, name TEXT);"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 10)"
        " INSERT INTO t SELECT i, 'n' || i FROM k;");
  }
  std::unique_ptr<host::Recordset> Open(const rt::Text& sql) {
    auto rs = data.CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(sql, db, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return rs;
  }
  std::shared_ptr<sqlite::Connection> db = sqlite::Connection::OpenMemory();
  sqlite::DataAccess data;
};

TEST_F(ReadOptions, RowLimitCutsTheResultAndSaysSo) {
  struct Case {
    std::int32_t limit;
    std::int32_t records;
    bool cut;
  } cases[] = {{0, 10, false}, {3, 3, true}, {9, 9, true}, {10, 10, false}, {11, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    db->SetReadOptions({.rowLimit = c.limit});
    auto rs = Open(u"SELECT n FROM t ORDER BY n");
    EXPECT_EQ(rs->RecordCount(), c.records);
    EXPECT_EQ(db->LastResultCut(), c.cut);
    // The records kept are the first ones, in order.
    rs->MoveFirst();
    EXPECT_EQ(rs->GetFields().Item(0).Value(), u"1");
  }
}

TEST_F(ReadOptions, ReadingStopsAtTheLimit) {
  // A query that fails on its fifth record (in table order, unsorted, so
  // each record is computed as it is read): cut at three, the reading looks
  // at the fourth only to know that more are left, and never gets further.
  const rt::Text failing = u"SELECT CASE WHEN n < 5 THEN n ELSE abs(-9223372036854775807 - 1 + n - n) END FROM t";
  db->SetReadOptions({.rowLimit = 3});
  EXPECT_EQ(Open(failing)->RecordCount(), 3);
  db->SetReadOptions({.rowLimit = 4});
  EXPECT_TRUE(pik_test::RaisedError([&] { Open(failing); }));
}

TEST_F(ReadOptions, ParametersAreBoundNeverPasted) {
  const rt::Text query = u"SELECT count(*) FROM t WHERE name = :name OR n = :n";
  db->SetReadOptions({.parameters = {{":name", "n3"}, {":n", "5"}}});
  EXPECT_EQ(Open(query)->GetFields().Item(0).Value(), u"2");
  // A value that would change the query if it were pasted into it is only
  // a value.
  db->SetReadOptions({.parameters = {{":name", "x' OR '1'='1"}, {":n", "0"}}});
  EXPECT_EQ(Open(query)->GetFields().Item(0).Value(), u"0");
  // A parameter the query does not hold fails the open with its name.
  db->SetReadOptions({.parameters = {{":nope", "1"}}});
  std::optional<rt::Error> e = pik_test::RaisedError([&] { Open(query); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), sqlite::kErrArguments);
  EXPECT_NE(rt::ToUtf8(e->Description()).find(":nope"), std::string::npos);
}

}  // namespace
