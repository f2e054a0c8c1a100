// The guard that keeps a user's query text from changing a SQLite
// database: what only reads gets through (table-valued functions, virtual
// tables, full-text MATCH), and a refusal names what the query would do.
#include <gtest/gtest.h>

#include <string>

#include "platform/sqlite/read_only_guard.h"

namespace {

struct Guarded {
  std::shared_ptr<sqlite::Connection> conn = sqlite::Connection::OpenMemory();
  Guarded() {
    conn->Execute(
        "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'one'); CREATE TABLE pragma_notes(n);"
        "CREATE VIRTUAL TABLE docs USING fts5(body); INSERT INTO docs VALUES ('hello world');");
  }
  // Empty when the query passes; the refusal's text otherwise.
  std::string Check(const std::string& sql) {
    // A new guard serves each check, made only after the constructor has run its CREATE and INSERT
    // statements, which are of the kind it refuses.
    sqlite::ReadOnlyGuard guard(conn->Handle());
    try {
      sqlite::CheckReadQuery(guard, sql, {});
      return "";
    } catch (const rt::Error& e) {
      // Any rt::Error ends up here, so a mistake in a query's SQL can also come back as text. The
      // tests therefore compare the wording and do not just ask whether something was refused.
      return rt::ToUtf8(e.Description());
    }
  }
};

TEST(ReadOnlyGuard, QueriesThatOnlyReadPass) {
  Guarded db;
  for (const char* sql :
       {"select * from t", "select * from json_each('[1, 2]')", "select value from json_tree('{\"a\": [1]}')",
        "select * from docs where docs match 'hello'", "select * from docs('hello')",
        "select name from pragma_table_info('t')", "pragma table_info(t)",
        "select * from t, json_each('[1]') where a = 1", "select * from pragma_data_version",
        "select n from pragma_notes"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(db.Check(sql), "");
  }
}

TEST(ReadOnlyGuard, RefusalsSayWhatTheQueryWouldDo) {
  Guarded db;
  struct Case {
    const char* sql;
    // Part of the refusal, found anywhere in it. A query that wrongly passes gives an empty
    // string, which contains none of these parts, so its case fails.
    const char* said;
  } cases[] = {
      {"insert into t values (2, 'two')", "would write to the table t"},
      {"update t set a = 3", "would write to the table t"},
      {"delete from t", "would write to the table t"},
      {"with x as (select 1) delete from t", "would write to the table t"},
      {"attach ':memory:' as other", "would attach or detach a database"},
      {"pragma journal_mode = wal", "would run the pragma journal_mode"},
      {"pragma query_only = 0", "would run the pragma query_only"},
      {"begin", "would begin or end a transaction"},
      {"create table u(x)", "would change the schema"},
      {"select fts3_tokenizer('simple')", "fts3_tokenizer"},
      {"select load_extension('x')", "the query would load an extension, which is refused; pik only reads"},
      {"select load_extension('x', 'init') from t", "would load an extension"},
      {"select * from pragma_user_version", "the query would run the pragma user_version; pik only reads"},
      {"select journal_mode from main.pragma_journal_mode()", "would run the pragma journal_mode"},
      {"vacuum", "would"},
      {"select 1; delete from t", "more than one statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string said = db.Check(c.sql);
    EXPECT_NE(said.find(c.said), std::string::npos) << "said: " << said;
  }
  // Nothing of it reached the table.
  EXPECT_EQ(db.Check("select * from t where a = 1 and b = 'one'"), "");
}

}  // namespace
