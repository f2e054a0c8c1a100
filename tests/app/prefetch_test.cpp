// The result pik reads before the dialog is the one the control's fill
// gets: the query runs once.
#include <gtest/gtest.h>

#include "apps/pik/prefetch.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_app {
namespace {

// Real SQLite recordsets, counted.
class CountingData : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override {
    ++made;
    return inner.CreateRecordset();
  }
  sqlite::DataAccess inner;
  int made = 0;
};

std::unique_ptr<host::Recordset> OpenAsTheFillDoes(host::DataAccess& data, const rt::Text& sql,
                                                   const host::ConnectionRef& conn) {
  auto rs = data.CreateRecordset();
  rs->SetCursorLocation(host::kUseClient);
  rs->Open(sql, conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  return rs;
}

TEST(Prefetch, TheFillTakesOverTheResultReadBefore) {
  auto db = sqlite::Connection::OpenMemory();
  db->Execute("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3);");
  CountingData counting;
  PrefetchedData data(counting);
  host::Recordset& read = data.Prefetch(u"SELECT a FROM t", db);
  read.MoveNext();  // pik looked at the records
  EXPECT_EQ(counting.made, 1);

  auto taken = OpenAsTheFillDoes(data, u"SELECT a FROM t", db);
  EXPECT_EQ(counting.made, 1) << "the query ran again";
  EXPECT_EQ(taken->RecordCount(), 3);
  EXPECT_EQ(taken->GetFields().Item(0).Value(), u"1");  // from the first record again
  // The binding's records reach the list through it, shared as they are.
  const host::Record first = taken->CurrentRecord();
  EXPECT_NE(first.store, nullptr);
  EXPECT_EQ(first.index, 0);

  // Only once, and only for the same query on the same connection.
  auto again = OpenAsTheFillDoes(data, u"SELECT a FROM t", db);
  EXPECT_EQ(counting.made, 2);
  auto other = OpenAsTheFillDoes(data, u"SELECT a + 1 FROM t", db);
  EXPECT_EQ(other->GetFields().Item(0).Value(), u"2");
  EXPECT_EQ(counting.made, 3);
}

TEST(Prefetch, AnOpenThatFailsRaisesAsBefore) {
  auto db = sqlite::Connection::OpenMemory();
  CountingData counting;
  PrefetchedData data(counting);
  EXPECT_THROW(data.Prefetch(u"SELECT * FROM absent", db), rt::Error);
  auto rs = data.CreateRecordset();
  EXPECT_THROW(rs->RecordCount(), rt::Error);  // not open
  EXPECT_THROW(OpenAsTheFillDoes(data, u"SELECT * FROM absent", db), rt::Error);
}

}  // namespace
}  // namespace pik_app
