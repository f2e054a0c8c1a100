// Filtering past the cut: the query as the source is asked it, the rows a
// SQLite source finds for it, and a search made stale by a newer one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/pik/source.h"
#include "apps/pik/source_filter.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/list_view.h"
#include "platform/terminal/source_search.h"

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
       "SELECT * FROM (\nSELECT * FROM t\n) AS pik_q\nWHERE (pik_contains(pik_q.\"code\", :pik_word1) OR "
       "pik_contains(pik_q.\"say \"\"hi\"\"\", :pik_word1))",
       {{"pik_word1", "o'k"}}},
      // The text after the statement stays out; the query's own parameters come first.
      {FilterDialect::kPostgres,
       "SELECT * FROM t WHERE a = :a; -- done\n",
       {"äb", "\"; DROP"},
       {{"a", "1"}},
       "SELECT * FROM (\nSELECT * FROM t WHERE a = :a\n) AS pik_q\nWHERE (strpos(lower(pik_q.\"code\"::text), "
       ":pik_word1) > 0 OR strpos(lower(pik_q.\"say \"\"hi\"\"\"::text), :pik_word1) > 0)\n  AND "
       "(strpos(lower(pik_q.\"code\"::text), :pik_word2) > 0 OR strpos(lower(pik_q.\"say "
       "\"\"hi\"\"\"::text), :pik_word2) > 0)",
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
  };
  for (const auto& c : cases) {
    const FilterQuery q = WrapFilter(c.dialect, c.sql, columns, {0, 1}, c.words, c.params);
    EXPECT_EQ(q.sql, c.wrapped) << c.sql;
    EXPECT_EQ(q.params, c.bound) << c.sql;
  }
  EXPECT_THROW(WrapFilter(FilterDialect::kSqlite, "SELECT 'open", columns, {0}, {"a"}, {}), Failure);
  EXPECT_THROW(WrapFilter(FilterDialect::kSqlite, "SELECT 1", columns, {2}, {"a"}, {}), Failure);
}

TEST(WrapFilter, RepeatedColumnNamesAreFound) {
  EXPECT_EQ(RepeatedColumn({"a", "b", "c"}), std::nullopt);
  EXPECT_EQ(RepeatedColumn({"id", "name", "ID"}), "ID");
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
    terminal::SearchResult r = filter.Find({folded, {0, 1}});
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

}  // namespace
}  // namespace pik_app
