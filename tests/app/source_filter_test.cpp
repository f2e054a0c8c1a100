// Filtering and sorting past the cut: the query as the source is asked it,
// the rows a SQLite source and the PostgreSQL test server find for it, in
// the order the list itself would sort them, and a search made stale by a
// newer one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/source.h"
#include "apps/pik/source_filter.h"
#include "platform/common/sql_text.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/list_view.h"
#include "platform/terminal/source_search.h"
#include "testenv/odbc_test_env.h"
#include "testenv/pg_roles_env.h"
#include "testenv/pg_test_env.h"

namespace pik_app {
namespace {

TEST(WrapFilter, WordsAreBoundAndEachSourceSaysContainsItsOwnWay) {
  const std::vector<std::string> columns = {"code", "say \"hi\""};
  const struct {
    FilterDialect dialect;
    std::string sql;
    std::vector<std::string> words;
    std::vector<Param> params;
    std::string wrapped;
    std::vector<Param> bound;
  } cases[] = {
      {FilterDialect::kSqlite,
       "SELECT * FROM t",
       {"o'k"},
       {},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE (pik_contains(:pik_word1, pik_q.\"code\", "
       "pik_q.\"say \"\"hi\"\"\"))",
       {{"pik_word1", "o'k"}}},
      // The text after the statement stays out; the query's own parameters come first.
      {FilterDialect::kPostgres,
       "SELECT * FROM t WHERE a = :a; -- done\n",
       {"äb", "\"; DROP"},
       {{"a", "1"}},
       "SELECT * FROM (\nSELECT * FROM t WHERE a = :a\n) AS pik_q\nWHERE "
       "(pg_catalog.strpos(pg_catalog.lower(pik_q.\"code\"::pg_catalog.text), :pik_word1) OPERATOR(pg_catalog.>) "
       "0 "
       "OR pg_catalog.strpos(pg_catalog.lower(pik_q.\"say \"\"hi\"\"\"::pg_catalog.text), :pik_word1) "
       "OPERATOR(pg_catalog.>) 0)\n  AND "
       "(pg_catalog.strpos(pg_catalog.lower(pik_q.\"code\"::pg_catalog.text), :pik_word2) OPERATOR(pg_catalog.>) "
       "0 "
       "OR pg_catalog.strpos(pg_catalog.lower(pik_q.\"say \"\"hi\"\"\"::pg_catalog.text), :pik_word2) "
       "OPERATOR(pg_catalog.>) 0)",
       {{"a", "1"}, {"pik_word1", "äb"}, {"pik_word2", "\"; DROP"}}},
      // LIKE's own characters are escaped; a parameter of the user's keeps its name.
      {FilterDialect::kOdbc,
       "SELECT * FROM t WHERE x = :pik_word1",
       {"50%_a!"},
       {{"pik_word1", "v"}},
       "SELECT * FROM (\nSELECT * FROM t WHERE x = :pik_word1\n) AS pik_q\nWHERE (LOWER(CAST(pik_q.\"code\" AS "
       "VARCHAR(4000))) LIKE :pik_word_1 ESCAPE '!' OR LOWER(CAST(pik_q.\"say \"\"hi\"\"\" AS VARCHAR(4000))) "
       "LIKE :pik_word_1 ESCAPE '!')",
       {{"pik_word1", "v"}, {"pik_word_1", "%50!%!_a!!%"}}},
      // The same for PostgreSQL, LIKE written as the operator it is.
      {FilterDialect::kOdbcPostgres,
       "SELECT * FROM t",
       {"50%"},
       {},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE (pg_catalog.lower(CAST(pik_q.\"code\" AS "
       "pg_catalog.varchar(4000))) OPERATOR(pg_catalog.~~) pg_catalog.like_escape(:pik_word1, '!') OR "
       "pg_catalog.lower(CAST(pik_q.\"say \"\"hi\"\"\" AS pg_catalog.varchar(4000))) OPERATOR(pg_catalog.~~) "
       "pg_catalog.like_escape(:pik_word1, '!'))",
       {{"pik_word1", "%50!%%"}}},
  };
  for (const auto& c : cases) {
    const FilterQuery q = WrapFilter(c.dialect, ServersOf(c.dialect), c.sql, columns, {0, 1}, c.words, c.params);
    EXPECT_EQ(q.sql, c.wrapped) << c.sql;
    EXPECT_EQ(q.params, c.bound) << c.sql;
  }
  EXPECT_THROW(WrapFilter(FilterDialect::kSqlite, ServersOf(FilterDialect::kSqlite), "SELECT 'open", columns, {0},
                          {"a"}, {}),
               Failure);
  EXPECT_THROW(
      WrapFilter(FilterDialect::kSqlite, ServersOf(FilterDialect::kSqlite), "SELECT 1", columns, {2}, {"a"}, {}),
      Failure);
}

// The query's end is where the source's server reads it: a tail that it
// reads as code stays in, and a text its servers read in two ways is not
// wrapped.
TEST(WrapFilter, TheQueryEndsWhereItsServerEndsIt) {
  const std::vector<std::string> columns = {"a"};
  struct Case {
    FilterDialect dialect;
    const char* sql;
    const char* inside;  // nullptr: refused
  } cases[] = {
      {FilterDialect::kPostgres, "SELECT a FROM t WHERE a <= 3 -- note\r AND a >= 3 -- end",
       "SELECT a FROM t WHERE a <= 3 -- note\r AND a >= 3"},
      {FilterDialect::kSqlite, "SELECT a FROM t WHERE a <= 3 -- note\r AND a >= 3",
       "SELECT a FROM t WHERE a <= 3"},
      {FilterDialect::kSqlite, "SELECT 1 AS a /* /* */ - 2 -- */", "SELECT 1 AS a /* /* */ - 2"},
      {FilterDialect::kPostgres, "SELECT 1 AS a /* /* */ - 2 -- */", "SELECT 1 AS a"},
      {FilterDialect::kOdbc, "SELECT a FROM t WHERE a <= 3 -- note\r AND a >= 3", nullptr},
      {FilterDialect::kOdbc, "SELECT 1 AS a /* /* */ - 2 -- */", nullptr},
      {FilterDialect::kPostgres, "SELECT 'x\\' AS a -- '", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.inside == nullptr) {
      EXPECT_THROW(WrapFilter(c.dialect, ServersOf(c.dialect), c.sql, columns, {0}, {"w"}, {}), Failure);
      continue;
    }
    const FilterQuery q = WrapFilter(c.dialect, ServersOf(c.dialect), c.sql, columns, {0}, {}, {});
    EXPECT_EQ(q.sql, std::string("SELECT * FROM (\n") + c.inside + "\n) AS pik_q");
  }
}

TEST(WrapFilter, TheSortIsOrderedOutsideTheQueryByTheQuotedColumn) {
  const std::vector<std::string> columns = {"code", "a\"; DROP TABLE t; --"};
  const std::string pgText = "COALESCE(pik_q.\"code\"::pg_catalog.text, '')";
  const std::string pgValue = "pg_catalog.btrim(" + pgText + ", ' ')";
  const std::string pgNumber =
      "(" + pgValue +
      " OPERATOR(pg_catalog.~) '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]{1,3})?$' "
      "AND pg_catalog.length(" +
      pgValue + ") OPERATOR(pg_catalog.<=) 1000)";
  const std::string odbcColumn = "pik_q.\"a\"\"; DROP TABLE t; --\"";
  const struct {
    FilterDialect dialect;
    std::vector<std::string> words;
    terminal::SearchSort sort;
    std::string wrapped;
  } cases[] = {
      // No words: the order alone.
      {FilterDialect::kSqlite,
       {},
       {1, false},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nORDER BY pik_sort_key(pik_q.\"a\"\"; DROP TABLE t; --\"), "
       "row_number() OVER ()"},
      {FilterDialect::kSqlite,
       {"x"},
       {0, true},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE (pik_contains(:pik_word1, pik_q.\"code\"))\nORDER BY "
       "pik_sort_key(pik_q.\"code\") DESC, row_number() OVER ()"},
      {FilterDialect::kPostgres,
       {"x"},
       {0, true},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE "
       "(pg_catalog.strpos(pg_catalog.lower(pik_q.\"code\"::pg_catalog.text), :pik_word1) OPERATOR(pg_catalog.>) "
       "0)\nORDER BY CASE WHEN " +
           pgNumber + " THEN 0 WHEN " + pgValue + " OPERATOR(pg_catalog.=) '' THEN 2 ELSE 1 END DESC, CASE WHEN " +
           pgNumber + " THEN CAST(" + pgValue + " AS pg_catalog.numeric) END DESC, CASE WHEN NOT " + pgNumber +
           " THEN pg_catalog.lower(" + pgText +
           ") END COLLATE pg_catalog.\"C\" DESC, pg_catalog.row_number() OVER ()"},
      {FilterDialect::kOdbc,
       {},
       {1, false},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nORDER BY CASE WHEN " + odbcColumn +
           " IS NULL OR TRIM(CAST(" + odbcColumn + " AS VARCHAR(4000))) = '' THEN 1 ELSE 0 END, " + odbcColumn},
      {FilterDialect::kOdbcPostgres,
       {},
       {1, true},
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nORDER BY CASE WHEN " + odbcColumn +
           " IS NULL OR pg_catalog.btrim(CAST(" + odbcColumn +
           " AS pg_catalog.varchar(4000))) OPERATOR(pg_catalog.=) '' THEN 1 ELSE 0 END DESC, " + odbcColumn +
           " DESC"},
      // No sort: the query's own order, as before.
      {FilterDialect::kOdbc, {}, {}, "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q"},
  };
  for (const auto& c : cases) {
    const FilterQuery q =
        WrapFilter(c.dialect, ServersOf(c.dialect), "SELECT * FROM t", columns, {0}, c.words, {}, c.sort);
    EXPECT_EQ(q.sql, c.wrapped) << static_cast<int>(c.dialect) << " " << c.sort.column;
  }
  // No column searched: none found, without an operator on PostgreSQL.
  for (const FilterDialect d : {FilterDialect::kPostgres, FilterDialect::kOdbcPostgres})
    EXPECT_EQ(WrapFilter(d, ServersOf(d), "SELECT * FROM t", columns, {}, {"x"}, {}).sql,
              "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE (false)");
  EXPECT_THROW(WrapFilter(FilterDialect::kSqlite, ServersOf(FilterDialect::kSqlite), "SELECT 1", columns, {0}, {},
                          {}, {2, false}),
               Failure);
}

TEST(WrapFilter, RepeatedColumnNamesAreFound) {
  EXPECT_EQ(RepeatedColumn({"a", "b", "c"}), std::nullopt);
  EXPECT_EQ(RepeatedColumn({"id", "name", "ID"}), "ID");
}

// The first cells of the rows `filter` finds for `request`, in order.
std::vector<std::string> FirstCells(SourceFilter& filter, const terminal::SearchRequest& request,
                                    bool* cut = nullptr) {
  terminal::SearchResult r = filter.Find(request);
  if (cut != nullptr) *cut = r.cut;
  std::vector<std::string> first;
  const std::int32_t n = r.rows->RecordCount();
  if (n > 0) r.rows->MoveFirst();
  for (std::int32_t i = 0; i < n; ++i, i < n ? r.rows->MoveNext() : void()) {
    const host::Record rec = r.rows->CurrentRecord();
    std::string_view cell;
    rec.store->Cell(rec.index, 0, cell);
    first.emplace_back(cell);
  }
  return first;
}

// A CSV file of the test's own, as --csv reads it.
class CsvSource : public ::testing::Test {
 protected:
  void Load(const std::string& text) {
    path_ = ::testing::TempDir() + "source_filter_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
    std::ofstream(path_, std::ios::binary) << text;
    Options o;
    o.input = InputFormat::kCsv;
    o.inputPath = path_;
    source_ = OpenSource(o, "");
  }
  void TearDown() override { std::remove(path_.c_str()); }
  // The first cells of the rows found for `words` among the first `limit`.
  std::vector<std::string> Found(const std::string& sql, const std::vector<std::string>& words, std::int32_t limit,
                                 bool* cut = nullptr) {
    const QueryShape shape = source_->Check(sql, {});
    SourceFilter filter(*source_, sql, shape.columns, limit, {});
    std::vector<std::string> folded;
    for (const std::string& w : words) folded.push_back(terminal::FoldUtf8(w));
    return FirstCells(filter, {folded, {0, 1}}, cut);
  }
  std::string path_;
  std::unique_ptr<Source> source_;
};

TEST_F(CsvSource, SqliteFindsWhatTheListsFilterFinds) {
  std::setlocale(LC_ALL, "C.UTF-8");
  Load(
      "id,name\n1,Ärger im Büro\n2,o'Brien \"quoted\"\n3,100% _sure_\n4,plain\n5,ÉCOLE\n6,\n7,1.5\n"
      "8,mixed CASE\n");
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> rows;
  } cases[] = {
      {{"ärger"}, {"1"}},
      {{"BÜRO", "im"}, {"1"}},
      {{"o'b", "\"quoted\""}, {"2"}},
      {{"%"}, {"3"}},  // no pattern characters: a percent sign is one
      {{"_s"}, {"3"}},
      {{"école"}, {"5"}},
      {{"1"}, {"1", "3", "7"}},  // the id column too: numbers as they are shown
      {{"case", "mixed"}, {"8"}},
      {{"nowhere"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Found("SELECT * FROM input", c.words, 100), c.rows) << c.words[0];
  bool cut = false;
  EXPECT_EQ(Found("SELECT * FROM input", {"e"}, 2, &cut), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(cut);
  EXPECT_EQ(Found("SELECT * FROM input;", {"e"}, 5, &cut), (std::vector<std::string>{"1", "2", "3", "5", "8"}));
  EXPECT_FALSE(cut);
}

// ------------------------------------------------------ sorting at the source

// The first cells of every row of `sql` as the list shows them once sorted
// by `column` (`clicks` times on its header), in memory.
std::vector<std::string> SortedInMemory(Source& source, const std::string& sql, std::int32_t column, int clicks) {
  const QueryShape shape = source.Check(sql, {});
  SourceFilter all(source, sql, shape.columns, 0, {});
  terminal::SearchResult r = all.Find({});
  terminal::List list(host::ControlDesign{host::ControlKind::kListView, "lstPik", 0, 0, 100, 100});
  for (const std::string& c : shape.columns) list.ColumnHeadersAdd(rt::FromUtf8(c), 1);
  const std::int32_t n = r.rows->RecordCount();
  if (n > 0) r.rows->MoveFirst();
  for (std::int32_t i = 0; i < n; ++i, i < n ? r.rows->MoveNext() : void())
    list.ListItemsAddRecord(r.rows->CurrentRecord());
  for (int k = 0; k < clicks; ++k) list.SortBy(column);
  std::vector<std::string> first;
  for (std::int32_t at = 0; at < list.Shown(); ++at) first.emplace_back(list.CellUtf8(list.RowAt(at), 0));
  return first;
}

// Numbers (integers, reals and texts that read as one, blanks around)
// before texts (letter case aside, a blob as the list shows it), then the
// empty text, null and blanks; ties (9 and '9', 0 and '-0', 'Apple' and
// 'apple', '' and null) in the query's own order, which is by id down.
constexpr char kMixSqlite[] =
    "CREATE TABLE mix (id INTEGER, \"we\"\"ird; col\");"
    "INSERT INTO mix VALUES (1, 10), (2, '9'), (3, 2.5), (4, '-3'), (5, 'banana'), (6, 'Apple'), (7, 'apple'),"
    "  (8, ''), (9, NULL), (10, '  '), (11, ' 7 '), (12, 'Zebra'), (13, '1e'), (14, X'00'), (15, '0x10'),"
    "  (16, '\u00C9clair'), (17, 9), (18, 0), (19, '-0');";
constexpr char kMixQuerySqlite[] = "SELECT * FROM mix ORDER BY id DESC";
// The same as the server's texts.
constexpr char kMixQueryPg[] =
    "SELECT * FROM (VALUES (1, '10'), (2, '9'), (3, '2.5'), (4, '-3'), (5, 'banana'), (6, 'Apple'), (7, 'apple'),"
    "  (8, ''), (9, NULL), (10, '  '), (11, ' 7 '), (12, 'Zebra'), (13, '1e'), (14, 'X''00'''), (15, '0x10'),"
    "  (16, '\u00C9clair'), (17, '9'), (18, '0'), (19, '-0')) AS v(id, \"we\"\"ird; col\") ORDER BY id DESC";

struct SortCase {
  const char* name;
  std::vector<std::string> words;
  terminal::SearchSort sort;
  std::int32_t limit;
  std::vector<std::string> ids;
  bool cut;
};

const std::vector<SortCase>& MixCases() {
  static const std::vector<SortCase> cases = {
      {"ascending",
       {},
       {1, false},
       100,
       {"4", "19", "18", "3", "11", "17", "2", "1", "15", "13", "7", "6", "5", "14", "12", "16", "9", "8", "10"},
       false},
      {"descending, ties still in the query's order",
       {},
       {1, true},
       100,
       {"10", "9", "8", "16", "12", "14", "5", "7", "6", "13", "15", "1", "17", "2", "11", "3", "19", "18", "4"},
       false},
      {"the first rows of all, cut", {}, {1, false}, 3, {"4", "19", "18"}, true},
      {"with the filter's words", {"a"}, {1, false}, 100, {"7", "6", "5", "12", "16"}, false},
      {"with the filter's words, descending", {"A"}, {1, true}, 100, {"16", "12", "5", "7", "6"}, false},
      {"by the numbers of the id column", {"a"}, {0, true}, 100, {"16", "12", "7", "6", "5"}, false},
      {"numbers by value, not as texts", {}, {0, true}, 3, {"19", "18", "17"}, true},
  };
  return cases;
}

void ExpectMixSorted(Source& source, const std::string& sql) {
  const QueryShape shape = source.Check(sql, {});
  ASSERT_EQ(shape.columns, (std::vector<std::string>{"id", "we\"ird; col"}));
  for (const SortCase& c : MixCases()) {
    SourceFilter filter(source, sql, shape.columns, c.limit, {});
    std::vector<std::string> folded;
    for (const std::string& w : c.words) folded.push_back(terminal::FoldUtf8(w));
    bool cut = !c.cut;
    EXPECT_EQ(FirstCells(filter, {folded, {0, 1}, c.sort}, &cut), c.ids) << c.name;
    EXPECT_EQ(cut, c.cut) << c.name;
  }
  // The list sorts the rows as the source does.
  for (const std::int32_t column : {0, 1})
    for (const bool reversed : {false, true}) {
      SourceFilter filter(source, sql, shape.columns, 0, {});
      EXPECT_EQ(SortedInMemory(source, sql, column, reversed ? 2 : 1),
                FirstCells(filter, {{}, {}, {column, reversed}}))
          << column << (reversed ? " reversed" : "");
    }
}

class SqliteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    path_ = ::testing::TempDir() + "source_sort_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
    std::remove(path_.c_str());
  }
  void Open(const std::string& setup) {
    sqlite::Connection::OpenFile(path_, false)->Execute(setup);
    Options o;
    o.db = path_;
    source_ = OpenSource(o, "");
  }
  void TearDown() override {
    source_.reset();
    std::remove(path_.c_str());
  }
  std::string path_;
  std::unique_ptr<Source> source_;
};

TEST_F(SqliteFile, SortsAtTheSourceAsTheListSorts) {
  Open(kMixSqlite);
  ExpectMixSorted(*source_, kMixQuerySqlite);
}

// Numbers are searched in the text the list shows for them, also where
// the search skips a number whose text cannot hold the word.
TEST_F(SqliteFile, NumbersAreFoundAsTheListShowsThem) {
  Open(
      "CREATE TABLE nums (id INTEGER, i INTEGER, r REAL);"
      "INSERT INTO nums VALUES (1, -3, 2.5), (2, 42, 1e20), (3, 7, 9e999), (4, 0, -9e999), (5, 100, 0.1);");
  const std::string sql = "SELECT * FROM nums";
  const QueryShape shape = source_->Check(sql, {});
  const struct {
    std::string word;
    std::vector<std::string> ids;
  } cases[] = {
      {"-3", {"1"}},  {"e+20", {"2"}}, {"inf", {"3", "4"}}, {"-inf", {"4"}},
      {"2.5", {"1"}}, {"10", {"5"}},   {"42x", {}},         {"4", {"2"}},
  };
  for (const auto& c : cases) {
    SourceFilter filter(*source_, sql, shape.columns, 0, {});
    EXPECT_EQ(FirstCells(filter, {{c.word}, {1, 2}}), c.ids) << c.word;
  }
}

TEST_F(SqliteFile, TheListsOwnSortOfEveryColumnIsTheSourcesOrder) {
  // Every storage class, numbers as texts with blanks, letter case, texts
  // past ASCII, blanks and nulls, many ties in every column.
  Open(
      "CREATE TABLE many (id INTEGER, v, w TEXT, n INTEGER);"
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 600)"
      "  INSERT INTO many SELECT i, CASE i % 10 WHEN 0 THEN i * 37 % 101 WHEN 1 THEN (i * 13 % 97) / 8.0"
      "    WHEN 2 THEN ' ' || (i * 7 % 50) || ' ' WHEN 3 THEN char(65 + i % 26) || 'x'"
      "    WHEN 4 THEN char(97 + i % 26) || 'X' WHEN 5 THEN '' WHEN 6 THEN NULL"
      "    WHEN 7 THEN CAST(char(65 + i % 26) AS BLOB) WHEN 8 THEN char(201 + i % 5, 128512)"
      "    ELSE '-' || (i % 9) END,"
      "  char(65 + i * 7 % 26) || char(97 + i % 3), i % 4 FROM k;");
  const std::string sql = "SELECT * FROM many";
  const QueryShape shape = source_->Check(sql, {});
  for (std::int32_t column = 0; column < static_cast<std::int32_t>(shape.columns.size()); ++column)
    for (const bool reversed : {false, true}) {
      SourceFilter filter(*source_, sql, shape.columns, 0, {});
      const std::vector<std::string> source = FirstCells(filter, {{}, {}, {column, reversed}});
      EXPECT_EQ(source.size(), 600U);
      EXPECT_EQ(SortedInMemory(*source_, sql, column, reversed ? 2 : 1), source)
          << shape.columns[static_cast<std::size_t>(column)] << (reversed ? " reversed" : "");
    }
}

TEST(PgSource, SortsAtTheSourceAsTheListSorts) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  std::setlocale(LC_ALL, "C.UTF-8");
  Options o;
  o.pg = pik_test::TestConninfo(*server);
  std::unique_ptr<Source> source = OpenSource(o, "");
  ExpectMixSorted(*source, kMixQueryPg);
}

// A search whose server stops answering (its backend stopped before the
// search is asked for): the end of the searches interrupts it, drops the
// connection past the first deadline, and the search comes back failed
// within the second; no thread is left in the source, which is closed.
TEST(PgSource, TheEndOfASearchOnAStoppedServerDropsTheConnection) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  ASSERT_FALSE(server->admin.empty()) << "the test server has no superuser";
  constexpr char kApplication[] = "pik_stall_search_end";
  Options o;
  o.pg = pik_test::TestConninfo(*server) + " application_name=" + kApplication;
  std::unique_ptr<Source> source = OpenSource(o, "");
  const std::string sql = "SELECT n, c0 FROM big";
  const QueryShape shape = source->Check(sql, {});
  SourceFilter filter(*source, sql, shape.columns, 3, {});
  const pid_t backend = static_cast<pid_t>(
      std::atol(pik_test::AdminExec(*server, std::string("SELECT coalesce(max(pid), 0) FROM pg_stat_activity "
                                                         "WHERE application_name = '") +
                                                 kApplication + "'")
                    .c_str()));
  ASSERT_GT(backend, 0);
  struct Stopped {
    pid_t pid;
    bool stopped = kill(pid, SIGSTOP) == 0;
    ~Stopped() {
      if (stopped) kill(pid, SIGCONT);
    }
  } stopped{backend};
  ASSERT_TRUE(stopped.stopped);

  constexpr terminal::SearchDeadlines kDeadlines{std::chrono::milliseconds(200), std::chrono::seconds(10)};
  // Time for the search to send its statement and wait for the answer.
  constexpr auto kIntoTheWait = std::chrono::milliseconds(300);
  {
    terminal::BackgroundSearch search(filter, kDeadlines);
    search.Request({{"a1"}, {0, 1}});
    std::this_thread::sleep_for(kIntoTheWait);
  }
  EXPECT_FALSE(terminal::SearchLeftRunning());
  EXPECT_THROW(source->Check(sql, {}), Failure);
}

TEST(OdbcSource, SortsByTheColumnBlanksLast) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  Options o;
  o.odbc = pik_test::PgConnectionString(*server);
  std::unique_ptr<Source> source = OpenSource(o, "");
  const std::string sql = "SELECT n, c0 FROM big";
  const QueryShape shape = source->Check(sql, {});
  SourceFilter first(*source, sql, shape.columns, 3, {});
  bool cut = false;
  // Numbers by value: the last rows of all come first.
  EXPECT_EQ(FirstCells(first, {{}, {}, {0, true}}, &cut), (std::vector<std::string>{"32768", "32767", "32766"}));
  EXPECT_TRUE(cut);
  EXPECT_EQ(FirstCells(first, {{"a3276"}, {1}, {0, false}}, &cut),
            (std::vector<std::string>{"3276", "32760", "32761"}));
  // A null after the texts, either way.
  const std::string items = "SELECT code, grp FROM items";
  SourceFilter grouped(*source, items, {"code", "grp"}, 10, {});
  const std::vector<std::string> ascending = FirstCells(grouped, {{}, {}, {1, false}});
  ASSERT_EQ(ascending.size(), 3U);
  EXPECT_EQ(ascending[2], "B2");
  EXPECT_EQ(FirstCells(grouped, {{}, {}, {1, true}})[0], "B2");
}

// ------------------------------------ a database that shadows pg_catalog

// The rows of `reachable` (id, name: Apple, Banana, Éclair, Zebra) found
// and sorted at the source, in code point order.
void ExpectReachableFound(Source& source, const std::string& sql) {
  const QueryShape shape = source.Check(sql, {});
  SourceFilter filter(source, sql, shape.columns, 10, {});
  EXPECT_EQ(FirstCells(filter, {{"a"}, {0, 1}, {1, false}}), (std::vector<std::string>{"1", "2", "4", "3"}));
  EXPECT_EQ(FirstCells(filter, {{"a"}, {0, 1}, {1, true}}), (std::vector<std::string>{"3", "4", "2", "1"}));
  EXPECT_EQ(FirstCells(filter, {{terminal::FoldUtf8("AN")}, {0, 1}}), (std::vector<std::string>{"2"}));
  EXPECT_EQ(FirstCells(filter, {{"3"}, {0, 1}}), (std::vector<std::string>{"3"}));
}

// Where the database's owner puts functions, operators, a type and a
// collation of pg_catalog's names first in its search path (each raises,
// or sorts otherwise): the search and the sort at the source reach none of
// them, and the query keeps that search path, through which alone it
// finds its table.
TEST(PgSource, TheSearchAndSortAtTheSourceReachNothingThatShadowsPgCatalog) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  std::setlocale(LC_ALL, "C.UTF-8");
  Options o;
  o.pg = pik_test::TestConninfo(pik_test::OnShadowedDatabase(*server));
  std::unique_ptr<Source> source = OpenSource(o, "");
  ExpectReachableFound(*source, "SELECT * FROM reachable");
  ExpectMixSorted(*source, kMixQueryPg);
}

// The same over ODBC, which writes its generic SQL with pg_catalog's names
// for PostgreSQL only: through the SQLite driver it stays as it was.
TEST(OdbcSource, TheSearchAndSortAtTheSourceReachNothingThatShadowsPgCatalog) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  Options o;
  o.odbc = pik_test::PgConnectionString(pik_test::OnShadowedDatabase(*server));
  ExpectReachableFound(*OpenSource(o, ""), "SELECT * FROM reachable");

  const std::string path = ::testing::TempDir() + "source_filter_reachable.db";
  std::remove(path.c_str());
  sqlite::Connection::OpenFile(path, false)
      ->Execute(
          "CREATE TABLE reachable (id INTEGER, name TEXT);"
          "INSERT INTO reachable VALUES (1, 'Apple'), (2, 'Banana'), (3, '\u00C9clair'), (4, 'Zebra');");
  o.odbc = pik_test::SqliteConnectionString(path);
  ExpectReachableFound(*OpenSource(o, ""), "SELECT * FROM reachable");
  std::remove(path.c_str());
}

// The search at the source wraps the query as its server reads it, on
// both routes to PostgreSQL: a carriage return ends a -- comment, so that
// the condition after it holds, and a dollar quote may hold a semicolon.
TEST(ServerSources, TheQueryIsWrappedAsTheServerReadsIt) {
  auto server = pik_test::TestServer();
  PIK_NEED_SERVER(server);
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "libpq");
    Options o;
    if (odbc) o.odbc = pik_test::PgConnectionString(*server);
    else o.pg = pik_test::TestConninfo(*server);
    std::unique_ptr<Source> source = OpenSource(o, "");
    for (const std::string sql : {"SELECT code FROM items WHERE code <= 'C3' -- note\r AND code >= 'C3'",
                                  "SELECT code FROM items WHERE code >= 'C3' AND name <> $$;$$"}) {
      SCOPED_TRACE(sql);
      const QueryShape shape = source->Check(sql, {});
      SourceFilter filter(*source, sql, shape.columns, 2, {});
      EXPECT_EQ(FirstCells(filter, {{}, {}, {0, false}}), std::vector<std::string>{"C3"});
      EXPECT_EQ(FirstCells(filter, {{"c"}, {0}}), std::vector<std::string>{"C3"});
    }
  }
}

// Through the SQLite driver the query is read as SQLite reads it: its
// comments do not nest, so the condition after "/* /* */" holds.
TEST(ServerSources, ThroughTheSqliteDriverTheQueryIsReadAsSqliteReadsIt) {
  const std::string path = ::testing::TempDir() + "source_filter_sqlite_reading.db";
  std::remove(path.c_str());
  sqlite::Connection::OpenFile(path, false)
      ->Execute("CREATE TABLE items (code TEXT); INSERT INTO items VALUES ('A1'), ('B2'), ('C3');");
  Options o;
  o.odbc = pik_test::SqliteConnectionString(path);
  std::unique_ptr<Source> source = OpenSource(o, "");
  EXPECT_EQ(source->QueryServers(), platform::SqlServers::kSqlite);
  const std::string sql = "SELECT code FROM items WHERE code >= 'B2' /* /* */ AND code <= 'B2' -- */";
  const QueryShape shape = source->Check(sql, {});
  SourceFilter filter(*source, sql, shape.columns, 2, {});
  EXPECT_EQ(FirstCells(filter, {{}, {}, {0, false}}), std::vector<std::string>{"B2"});
  std::remove(path.c_str());
}

// Counts the searches that ended interrupted.
class Recording : public terminal::SourceSearch {
 public:
  explicit Recording(SourceFilter& inner) : inner_(inner) {}
  terminal::SearchResult Find(const terminal::SearchRequest& r) override {
    try {
      return inner_.Find(r);
    } catch (const rt::Error& e) {
      errors.push_back(rt::ToUtf8(e.Description()));
      throw;
    }
  }
  void Interrupt() override { inner_.Interrupt(); }
  std::vector<std::string> errors;  // read once the search thread is gone

 private:
  SourceFilter& inner_;
};

// Tells the test that a query runs, once it reads its first row.
struct Started {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
};

void NoteStarted(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Started*>(sqlite3_user_data(ctx));
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->started = true;
  }
  s->cv.notify_all();
  sqlite3_result_value(ctx, argv[0]);
}

TEST_F(CsvSource, ANewerFilterInterruptsTheStaleSearch) {
  Load("id,name\n1,a\n");
  // A billion rows: read through, they would take minutes.
  const std::string slow =
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000000000) "
      "SELECT started(i) AS i, 'row' AS name FROM k";
  auto conn = std::dynamic_pointer_cast<sqlite::Connection>(source_->Connection());
  ASSERT_NE(conn, nullptr);
  Started started;
  ASSERT_EQ(sqlite3_create_function_v2(conn->Handle(), "started", 1, SQLITE_UTF8, &started, NoteStarted, nullptr,
                                       nullptr, nullptr),
            SQLITE_OK);
  constexpr std::int32_t kLimit = 3;
  SourceFilter filter(*source_, slow, {"i", "name"}, kLimit, {});
  Recording recording(filter);
  std::optional<terminal::BackgroundSearch::Outcome> outcome;
  {
    terminal::BackgroundSearch search(recording);
    search.Request({{"matches nothing"}, {0, 1}});
    {
      std::unique_lock<std::mutex> lock(started.mutex);
      started.cv.wait(lock, [&] { return started.started; });
    }
    search.Request({{"7"}, {0}});
    // Bounded by the test's own timeout: the first search, left to run,
    // would hold the thread for minutes.
    while (!search.Ready()) std::this_thread::yield();
    outcome = search.Take();
  }
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->error, "");
  ASSERT_NE(outcome->result.rows, nullptr);
  EXPECT_EQ(outcome->result.rows->RecordCount(), kLimit);
  EXPECT_TRUE(outcome->result.cut);
  ASSERT_EQ(recording.errors.size(), 1U);
  EXPECT_NE(recording.errors[0].find("interrupt"), std::string::npos) << recording.errors[0];
}

// An interruption that comes before the statement starts (between two
// searches' statements, say) still stops it, and holds only until cleared.
TEST_F(CsvSource, AnInterruptBeforeTheStatementStartsStillStopsIt) {
  Load("id,name\n1,a\n");
  const std::string slow =
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000000000) "
      "SELECT i, 'row' AS name FROM k";
  SourceFilter filter(*source_, slow, {"i", "name"}, 3, {});
  filter.Interrupt();
  std::string error;
  try {
    filter.Find({{"matches nothing"}, {0, 1}});
  } catch (const rt::Error& e) {
    error = rt::ToUtf8(e.Description());
  }
  EXPECT_NE(error.find("interrupt"), std::string::npos) << error;
  filter.ClearInterrupt();
  EXPECT_EQ(Found("SELECT * FROM input", {"a"}, 3), (std::vector<std::string>{"1"}));
}

// What stands around the user's statement never reaches into the wrapper:
// an empty statement before it, a search with no column to look in, a text
// that a server taking backslash escapes would end elsewhere.
TEST(WrapFilter, TheWrapperIsOneStatementWithEveryValueItBinds) {
  const std::vector<std::string> columns = {"a", "b"};
  const struct {
    FilterDialect dialect;
    std::string sql;
    std::vector<std::int32_t> shown;
    bool refused;
  } cases[] = {
      {FilterDialect::kPostgres, " ; ;SELECT 1 AS a, 2 AS b", {0, 1}, false},
      {FilterDialect::kOdbc, "/* x */ ;SELECT a, b FROM t WHERE a = :a", {1}, false},
      {FilterDialect::kPostgres, "SELECT a, b FROM t WHERE a = :a", {}, false},
      {FilterDialect::kPostgres, "SELECT 'x\\' AS a, ';' AS b", {0}, true},
      {FilterDialect::kOdbc, "SELECT 'x\\' AS a, ';' AS b", {0}, true},
      {FilterDialect::kSqlite, "SELECT 'x\\' AS a, ';' AS b", {0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<Param> own =
        platform::ScanSql(c.sql).parameters.empty() ? std::vector<Param>{} : std::vector<Param>{{"a", "1"}};
    if (c.refused) {
      EXPECT_THROW(WrapFilter(c.dialect, ServersOf(c.dialect), c.sql, columns, c.shown, {"w"}, own), Failure);
      continue;
    }
    const FilterQuery q = WrapFilter(c.dialect, ServersOf(c.dialect), c.sql, columns, c.shown, {"w", "v"}, own);
    EXPECT_EQ(platform::ScanSql(q.sql).statements, 1) << q.sql;
    EXPECT_EQ(q.params.size(), own.size() + (c.shown.empty() ? 0 : 2));
    if (c.dialect == FilterDialect::kSqlite) continue;
    std::vector<std::pair<std::string, std::string>> values;
    for (const Param& p : q.params) values.emplace_back(p.name, p.value);
    EXPECT_EQ(
        platform::BindNamedParameters(q.sql, platform::Placeholder::kNumbered, ServersOf(c.dialect), values).error,
        "")
        << q.sql;
  }
}

}  // namespace
}  // namespace pik_app
