// pik's SQLite reading against SQLite's own: each text is prepared and run
// statement by statement on a database in memory, and the count of
// statements and the markers read as code (tests/common/marked_sql.h) must
// be what the scanner says, and the end it finds for the statement must
// leave a tail that SQLite reads as nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "tests/common/marked_sql.h"

namespace pik_test {
namespace {

constexpr int kGeneratedTexts = 3000;
constexpr std::uint32_t kSeed = 20270103;

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

class SqliteSqlReading : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    db_.reset(raw);
  }

  ServerReading Read(const std::string& marked) {
    ServerReading out;
    const std::string text = ForServer(marked);
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db_.get(), at, static_cast<int>(end - at), &raw, &tail);
      const std::unique_ptr<sqlite3_stmt, FinalizeStatement> st(raw);
      if (rc != SQLITE_OK) {
        out.error = sqlite3_errmsg(db_.get());
        return out;
      }
      if (tail == nullptr || tail <= at) break;
      at = tail;
      if (st == nullptr) continue;  // blanks and comments only
      if (sqlite3_step(st.get()) != SQLITE_ROW || sqlite3_column_count(st.get()) != 1) {
        out.error = "a statement gave no single value: " + std::string(sqlite3_errmsg(db_.get()));
        return out;
      }
      out.values.push_back(sqlite3_column_int64(st.get(), 0));
    }
    return out;
  }

  void ExpectSqlitesReading(const std::string& marked) {
    SCOPED_TRACE(::testing::PrintToString(marked));
    const platform::SqlScan scan = platform::ScanSql(marked, {platform::SqlDialect::kSqlite, false});
    ExpectSourcesReading(
        marked, scan, [this](const std::string& text) { return Read(text); }, "SQLite");
  }

  std::unique_ptr<sqlite3, CloseDb> db_;
};

TEST_F(SqliteSqlReading, TheScannerReadsEachTextAsSqliteDoes) {
  const char* const cases[] = {
      // -- runs to a line feed: a carriage return does not end it.
      "select 0 :m0 -- note\r :m1\n :m2",
      "select 0 -- x\r; select 0 :m1\n; select 0 :m2",
      // /* */ does not nest, and may stay open at the end.
      "select 0 /* /* :m0 */ :m1",
      "select 0 :m0 /* open ; :m1",
      "select 0 :m0 *-- c\n 1 :m1 */* ; */ 1",
      // Quotes of every kind, and no backslash escapes.
      "select 0 + 0 * length('a\\') :m0 --')\n",
      "select 0 + 0 * (select 1 as [x; '-- ]) :m0 + 0 * (select 1 as `y;`` /*`) :m1",
      "select 0 + 0 * (select 1 as \"q\"\"; :m0\") :m1 + 0 * length(x'1fa0') :m2",
      // No dollar quotes: $a$ is a variable, and a variable may hold (...).
      "select 0 + 0 * coalesce($a$, 0) :m0 ; select 0 :m1 -- $a$",
      "select 0 + 0 * coalesce($v(;'), 0) :m0 + 0 * coalesce(@w(--), 0) :m1",
      "select 0 + 0 * coalesce(:v(';'), 0) :m0 + 0 * coalesce(:v('), 0) :m1",
      // Texts that do not end.
      "select 0 + 0 * length('abc",
      "select 0 as [x",
      "select 0 as \"x",
  };
  for (const char* sql : cases) ExpectSqlitesReading(sql);
}

TEST_F(SqliteSqlReading, GeneratedTextsReadAsSqliteReadsThem) {
  MarkedSqlGenerator generator(platform::SqlDialect::kSqlite, true, kSeed);
  for (int i = 0; i < kGeneratedTexts && !HasFailure(); ++i) ExpectSqlitesReading(generator.Next());
}

}  // namespace
}  // namespace pik_test
