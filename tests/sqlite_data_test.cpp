/*
 * Runs real queries on an in-memory SQLite database and checks what the recordset interface shows
 * of them. The fixture's Open helper creates a recordset, opens it on the shared connection and
 * returns it, ready for counting, moving and reading fields. Failures are caught by ErrorOf and
 * compared with SQLite's own codes or the kErr constants of the sqlite namespace. The tests cover
 * value texts, cursor movement, refused opens, the one-statement rule, and rereading a large
 * result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/sqlite/sqlite_data.h"
#include "tests/error_of.h"

namespace {

// Hands back the whole error, not just its number, so that a test can read the description too. An
// empty optional means that nothing was raised.
template <class F>
std::optional<rt::Error> ErrorOf(F&& f) {
  return pik_test::RaisedError(f);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty database
// and can create a table t without clashing.
class SqliteData : public ::testing::Test {
 protected:
  std::unique_ptr<host::Recordset> Open(const char16_t* sql) {
    auto rs = data.CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(sql, db, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return rs;
  }
  std::shared_ptr<sqlite::Connection> db = sqlite::Connection::OpenMemory();
  sqlite::DataAccess data;
};

// A whole real loses its fraction (3.0 gives "3"), a blob comes back as its SQL literal, and NULL
// is an empty optional, distinct from an empty text.
TEST_F(SqliteData, ValuesBecomeTheTextsUsersExpect) {
  struct Case {
    const char16_t* expr;
    std::optional<rt::Text> text;
  } cases[] = {
      {u"42", u"42"},
      {u"-7", u"-7"},
      {u"9223372036854775807", u"9223372036854775807"},
      {u"0.1", u"0.1"},
      {u"2.25", u"2.25"},
      {u"3.0", u"3"},
      {u"1e20", u"1e+20"},
      {u"1.0/3", u"0.3333333333333333"},
      {u"'  padded  '", u"  padded  "},
      {u"'Gr\u00FC\u00DFe'", u"Gr\u00FC\u00DFe"},
      {u"X'0A1BFF'", u"X'0A1BFF'"},
      {u"NULL", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.expr));
    auto rs = Open((u"SELECT " + rt::Text(c.expr) + u" AS v").c_str());
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->GetFields().Item(0).Value(), c.text);
    EXPECT_EQ(rs->GetFields().Item(0).Name(), u"v");
  }
}

TEST_F(SqliteData, ClientCursorCountsExactlyAndMovesFirstAgain) {
  db->Execute("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, NULL);");
  auto rs = Open(u"SELECT a, b FROM t ORDER BY a");
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->GetFields().Count(), 2);
  // The field is fetched once and follows the cursor: the same reference reads "3" on the last
  // record and "1" after MoveFirst.
  host::Field& a = rs->GetFields().Item(0);
  rs->MoveNext();
  rs->MoveNext();
  EXPECT_EQ(a.Value(), u"3");
  EXPECT_EQ(rs->GetFields().Item(1).Value(), std::nullopt);
  rs->MoveFirst();
  EXPECT_EQ(a.Value(), u"1");
  rs->MoveNext();
  rs->MoveNext();
  rs->MoveNext();  // past the last record
  // The third MoveNext may step past the last record without an error. Only reading a value there,
  // or moving on again, raises one.
  EXPECT_EQ(ErrorOf([&] { a.Value(); })->Number(), sqlite::kErrBofEof);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); })->Number(), sqlite::kErrBofEof);
  EXPECT_EQ(ErrorOf([&] { rs->GetFields().Item(2); })->Number(), sqlite::kErrNotFound);
  rs->Close();
  EXPECT_EQ(ErrorOf([&] { rs->RecordCount(); })->Number(), sqlite::kErrClosed);
}

// Names and count of the fields come from the statement, so they are there even without a single
// record.
TEST_F(SqliteData, EmptyResultHasFieldsAndNoRecords) {
  db->Execute("CREATE TABLE t(code, name)");
  auto rs = Open(u"SELECT code, name FROM t");
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_EQ(rs->GetFields().Count(), 2);
  EXPECT_EQ(rs->GetFields().Item(1).Name(), u"name");
}

TEST_F(SqliteData, OpenFailures) {
  // One recordset serves all the attempts below, so a failed Open must leave it fit to be opened
  // again.
  auto rs = data.CreateRecordset();
  // No connection at all.
  EXPECT_TRUE(ErrorOf([&] { rs->Open(u"SELECT 1", nullptr, 0, 1, 1); }));
  // A query SQLite rejects: its own code and message.
  auto e = ErrorOf([&] { rs->Open(u"SELEKT 1", db, 0, 1, 1); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), 1);
  EXPECT_NE(rt::ToUtf8(e->Description()).find("syntax error"), std::string::npos);
  // A closed connection.
  auto closed = sqlite::Connection::OpenMemory();
  closed->Close();
  EXPECT_EQ(ErrorOf([&] { rs->Open(u"SELECT 1", closed, 0, 1, 1); })->Number(), sqlite::kErrConnection);
  // A connection of another kind.
  struct Other : host::Connection {};
  // A connection that is not SQLite's gets a different error from one that is SQLite's but closed.
  EXPECT_EQ(ErrorOf([&] { rs->Open(u"SELECT 1", std::make_shared<Other>(), 0, 1, 1); })->Number(),
            sqlite::kErrArguments);
}

TEST_F(SqliteData, CommandWithoutResultSetRunsAndLeavesTheRecordsetClosed) {
  auto rs = Open(u"CREATE TABLE made_here(x)");
  EXPECT_EQ(ErrorOf([&] { rs->GetFields(); })->Number(), sqlite::kErrClosed);
  EXPECT_EQ(ErrorOf([&] { rs->RecordCount(); })->Number(), sqlite::kErrClosed);
  // This select succeeds only if the CREATE TABLE above really ran, though its recordset stayed
  // closed.
  EXPECT_FALSE(ErrorOf([&] { Open(u"SELECT x FROM made_here"); }));
}

TEST_F(SqliteData, CommandTextMustHoldExactlyOneStatement) {
  struct Case {
    const char16_t* sql;
    bool accepted;
  } cases[] = {
      {u"", false},
      {u"   \n\t ", false},
      {u"-- nothing but a comment", false},
      {u"/* nothing */ ;", false},
      {u"SELECT 1; SELECT 1/0; garbage", false},
      {u"SELECT 1; SELECT 2", false},
      {u"SELECT 1;;", true},
      {u"SELECT 1;", true},
      {u"  SELECT 1 ; -- done\n /* really */ ", true},
      {u"SELECT 1 -- with a comment at the end", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.sql));
    auto rs = data.CreateRecordset();
    auto e = ErrorOf([&] { rs->Open(c.sql, db, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText); });
    if (c.accepted) {
      ASSERT_FALSE(e);
      EXPECT_EQ(rs->RecordCount(), 1);
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Number(), sqlite::kErrArguments);
    }
  }
  // A second statement is never run.
  EXPECT_TRUE(ErrorOf([&] { Open(u"SELECT 1; CREATE TABLE never_made(x)"); }));
  // Had the refused text run its second statement, the table would exist by now and this CREATE
  // TABLE would fail.
  EXPECT_FALSE(ErrorOf([&] { Open(u"CREATE TABLE never_made(x)"); }));
}

TEST_F(SqliteData, ForwardOnlyCursorStartsOverWithMoveFirstAfterGivingRowsBack) {
  // Enough records for many storage chunks, so that those passed are gone.
  db->Execute(
      "CREATE TABLE t(a); WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n"
      " WHERE i < 19999) INSERT INTO t SELECT printf('value %d', i) FROM n;");
  auto rs = Open(u"SELECT a FROM t");
  host::Field& a = rs->GetFields().Item(0);
  // Stops at record 15000 of 20000, far enough in for the first records to have been given back.
  // MoveFirst must then bring back "value 0", and the count must still cover all the records.
  for (int i = 0; i < 15000; ++i) rs->MoveNext();
  EXPECT_EQ(a.Value(), u"value 15000");
  rs->MoveFirst();
  EXPECT_EQ(rs->RecordCount(), 20000);
  EXPECT_EQ(a.Value(), u"value 0");
  rs->MoveNext();
  EXPECT_EQ(a.Value(), u"value 1");
}

// The casts turn raw bytes into TEXT, which lets malformed sequences reach the reader. X'C0AF'
// gives two replacement characters, one for each byte.
TEST_F(SqliteData, TextsKeepALoneSurrogateAndReplaceMalformedBytes) {
  struct Case {
    const char16_t* expr;
    rt::Text text;
  } cases[] = {
      // A lone surrogate as a UTF-16 client leaves it: its 3-byte form.
      {u"CAST(X'61EDA08062' AS TEXT)", rt::Text(u"a") + char16_t(0xD800) + u"b"},
      {u"CAST(X'61FF62' AS TEXT)", u"a\uFFFDb"},
      {u"CAST(X'C0AF' AS TEXT)", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.expr));
    auto rs = Open((u"SELECT " + rt::Text(c.expr)).c_str());
    EXPECT_EQ(rs->GetFields().Item(0).Value(), c.text);
  }
}

TEST(SqliteConnection, ReadOnlyOpenNeverCreatesAFile) {
  const auto path = std::filesystem::temp_directory_path() / "pik-absent-test.db";
  std::filesystem::remove(path);
  // Any leftover file was removed first, so the open has nothing to find. It must fail and must
  // also leave no new file behind.
  EXPECT_TRUE(ErrorOf([&] { sqlite::Connection::OpenFile(path.string(), true); }));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
