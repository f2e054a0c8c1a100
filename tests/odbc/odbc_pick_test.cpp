// Whole pick cycles on the headless host over ODBC, on the PostgreSQL test
// server and on SQLite through its ODBC driver: the same scenarios as on
// the direct SQLite binding, as one table of cases. And a fill that loses
// its server half-way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "control/pik.h"
#include "dialog/frm_pik.h"
#include "platform/headless/headless.h"
#include "platform/odbc/any_data_access.h"
#include "tests/odbc/odbc_backends.h"

namespace pik_test {
namespace {

constexpr char kOpenFailed[] = "Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char kNoHeaders[] = "Atleast one Column Header must be initialised";
constexpr rt::Int16 kOkOnly = 0, kCritical = 16;

struct Expected {
  rt::Boolean showPik, cancel, emptyList;
  std::vector<std::string> row;  // the chosen row's texts, when picked
  // Each message: a piece of its prompt and its style, in order.
  std::vector<std::pair<std::string, rt::Int16>> messages;
  bool shown;                                             // the dialog came up
  std::vector<std::pair<std::string, float>> columns;     // when shown
  std::int32_t rows = -1;                                 // when shown
};

struct Case {
  const char* name;
  std::string postgres, sqlite;  // the query on each; sqlite empty: the same
  int headers;                   // H0, H1, ... of 900 twips each
  bool streaming;                // the driver reads rows as they are fetched
  std::vector<Action> script;    // after the list was looked at
  Expected want;
  std::optional<std::vector<std::string>> sqliteRow;  // where SQLite's texts differ
  std::optional<Expected> sqliteWant;                 // where SQLite's cycle ends otherwise
};

std::vector<std::pair<std::string, float>> Named(std::vector<std::string> names, int headers) {
  std::vector<std::pair<std::string, float>> out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out.emplace_back(static_cast<int>(i) < headers ? "H" + std::to_string(i) : names[i],
                     static_cast<int>(i) < headers ? 900.f : 0.f);
  return out;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"pick with trimmed texts and a null",
       "SELECT code, name, grp, price FROM items ORDER BY code", "", 4, false,
       {Action::SelectRow(1), Action::Enter()},
       {rt::True, rt::False, rt::False, {"B2", "Banana split", "", "2.25"}, {}, true,
        Named({"", "", "", ""}, 4), 3}},
      {"zero-width columns named after the fields",
       "SELECT code, name, grp, price FROM items ORDER BY code", "", 2, false,
       {Action::SelectRow(1), Action::Click("cmdOk")},
       {rt::True, rt::False, rt::False, {"B2", "Banana split", "", "2.25"}, {}, true,
        Named({"", "", "GRP", "PRICE"}, 2), 3}},
      {"no headers: field-name columns after the message",
       "SELECT code, name FROM items ORDER BY code", "", 0, false,
       {Action::DblClick(0)},
       {rt::True, rt::False, rt::False, {"A1", "Apple"}, {{kNoHeaders, kOkOnly}}, true,
        Named({"CODE", "NAME"}, 0), 3}},
      {"a null in the first column",
       "SELECT grp, code FROM items ORDER BY code", "", 2, false,
       {Action::SelectRow(1), Action::Enter()},
       {rt::True, rt::False, rt::False, {"", "B2"}, {}, true, Named({"", ""}, 2), 3}},
      {"every kind of value reaches the chosen row as its text",
       "SELECT 42::int8, 1.5::numeric(10, 3), 0.1::float8, 0.1::float4, true, date '2024-01-31',"
       " timestamp '2024-01-31 10:11:12.25', '\\x0a1bff'::bytea, '  Gr\u00FC\u00DFe  '::text",
       "SELECT i, r, t, b FROM typed WHERE k = 1", 4, false,
       {Action::SelectRow(0), Action::Enter()},
       {rt::True, rt::False, rt::False,
        {"42", "1.500", "0.1", "0.1", "1", "2024-01-31", "2024-01-31 10:11:12.25", "X'0A1BFF'", "Gr\u00FC\u00DFe"},
        {}, true, {}, 1},
       std::vector<std::string>{"42", "0.1", "padded", "X'0A1BFF'"}},
      {"an empty result is not shown",
       "SELECT code, name FROM empty_items", "", 2, false, {},
       {rt::True, rt::True, rt::True, {}, {}, false}},
      {"a rejected query: the open-failure message only",
       "SELEKT code FROM items", "", 2, false, {},
       {rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"a row that fails while the query runs: the open-failure message",
       "SELECT n, 10 / (n - 250) FROM big WHERE n < 1000 ORDER BY n",
       "SELECT n, CASE WHEN n = 250 THEN abs(-9223372036854775807 - 1) END FROM big WHERE n < 1000 ORDER BY n",
       2, false, {},
       {rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"a row that fails while the rows are read: the general-failure message, no item",
       "SELECT n, 10 / (n - 250) FROM big WHERE n < 1000 ORDER BY n",
       "SELECT n, CASE WHEN n = 250 THEN abs(-9223372036854775807 - 1) END FROM big WHERE n < 1000 ORDER BY n",
       2, true, {Action::Esc()},
       {rt::False, rt::True, rt::False, {}, {{"", kCritical}}, true, Named({"", ""}, 2), 0},
       std::nullopt,
       // The SQLite driver, in a transaction, reads every row while the
       // query runs: an open failure there.
       Expected{rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"32,767 records: all of them, the last one picked",
       "SELECT c0, c1 FROM big WHERE n < 32767 ORDER BY n", "", 2, false,
       {Action::SelectRow(32766), Action::Enter()},
       {rt::True, rt::False, rt::False, {"a32766", "b32766"}, {}, true, Named({"", ""}, 2), 32767}},
      {"32,768 records: all of them, then the overflow message",
       "SELECT c0, c1 FROM big WHERE n < 32768 ORDER BY n", "", 2, false,
       {Action::SelectRow(32767), Action::Enter()},
       {rt::True, rt::False, rt::False, {"a32767", "b32767"}, {{"6Overflow", kCritical}}, true,
        Named({"", ""}, 2), 32768}},
  };
  return cases;
}

class OdbcPick : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    PIK_CONNECT_OR_SKIP(GetParam(), false, conn);
    PIK_CONNECT_OR_SKIP(GetParam(), true, streaming);
  }
  std::shared_ptr<odbc::Connection> conn, streaming;
};

TEST_P(OdbcPick, CyclesEndAsOnEveryOtherDataSource) {
  const bool pg = GetParam() == Backend::kPostgres;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    odbc::DataAccess data;
    headless::Host host{data};
    headless::Site site;
    control::Pik pik{host, site};
    pik.ActiveConnection(c.streaming ? streaming : conn);
    pik.PikSQL(T(pg || c.sqlite.empty() ? c.postgres : c.sqlite));
    for (int i = 0; i < c.headers; ++i) pik.AddHeader(static_cast<rt::Int16>(i), T("H" + std::to_string(i)), 900);

    std::vector<std::pair<std::string, float>> columns;
    std::int32_t rows = -1;
    std::vector<Action> script{Action::Inspect([&](headless::Window& w) {
      headless::List* list = w.FindList("lstPik");
      for (const auto& col : list->Columns()) columns.emplace_back(U(col.text), col.width);
      rows = list->RowCount();
    })};
    script.insert(script.end(), c.script.begin(), c.script.end());
    host.Script(script);

    const Expected& w = !pg && c.sqliteWant ? *c.sqliteWant : c.want;
    EXPECT_EQ(pik.ShowPik(), w.showPik);
    EXPECT_EQ(pik.Cancel(), w.cancel);
    EXPECT_EQ(pik.EmptyList(), w.emptyList);
    EXPECT_EQ(host.modalShows, w.shown ? 1 : 0);
    EXPECT_FALSE(host.ScriptRanOut());
    if (w.shown) {
      if (!w.columns.empty()) {
        EXPECT_EQ(columns, w.columns);
      }
      EXPECT_EQ(rows, w.rows);
    }
    if (!w.row.empty()) {
      const std::vector<std::string>& want = !pg && c.sqliteRow ? *c.sqliteRow : w.row;
      std::vector<std::string> got;
      for (std::size_t i = 0; i < want.size(); ++i) got.push_back(U(pik.SelectedText(static_cast<rt::Int16>(i))));
      EXPECT_EQ(got, want);
    }
    ASSERT_EQ(host.Messages().size(), w.messages.size());
    for (std::size_t i = 0; i < w.messages.size(); ++i) {
      const std::string prompt = U(host.Messages()[i].prompt);
      EXPECT_NE(prompt.find(w.messages[i].first), std::string::npos) << prompt;
      EXPECT_EQ(host.Messages()[i].style, w.messages[i].second) << prompt;
      // A general failure shows the driver's own words and its SQLSTATE.
      if (w.messages[i].second == kCritical && w.messages[i].first.empty()) {
        EXPECT_NE(prompt.find(pg ? "division by zero" : "integer overflow"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find(pg ? "[22012]" : "[HY000]"), std::string::npos) << prompt;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, OdbcPick, ::testing::Values(Backend::kPostgres, Backend::kSqlite),
                         [](const auto& info) { return BackendName(info.param); });

TEST(AnyConnection, OneHostPicksOverSqliteAndOverOdbcOnTheSameThread) {
  odbc::AnyDataAccess data;
  headless::Host host{data};
  headless::Site site;
  std::vector<std::pair<const char*, host::ConnectionRef>> connections = {
      {"direct SQLite", sqlite::Connection::OpenFile(SqliteTestFile(), true)},
      {"SQLite through ODBC", odbc::Connection::Open(*BackendConnectionString(Backend::kSqlite))},
  };
  if (auto pg = BackendConnectionString(Backend::kPostgres))
    connections.emplace_back("PostgreSQL through ODBC", odbc::Connection::Open(*pg));
  for (const auto& [name, conn] : connections) {
    SCOPED_TRACE(name);
    control::Pik pik{host, site};
    pik.ActiveConnection(conn);
    pik.PikSQL(u"SELECT code, name FROM items ORDER BY code");
    pik.AddHeader(0, u"Code", 900);
    host.Script({Action::SelectRow(1), Action::Enter()});
    EXPECT_EQ(pik.ShowPik(), rt::True);
    EXPECT_EQ(pik.SelectedText(1), u"Banana split");
    // A query a data source rejects still ends as an open failure.
    pik.PikSQL(u"SELEKT 1");
    host.ClearMessages();
    EXPECT_EQ(pik.ShowPik(), rt::False);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(U(host.Messages()[0].prompt), kOpenFailed);
  }
  // Without a connection, as on the SQLite binding: the open fails.
  control::Pik none{host, site};
  none.PikSQL(u"SELECT 1");
  host.ClearMessages();
  EXPECT_EQ(none.ShowPik(), rt::False);
  EXPECT_EQ(U(host.Messages().at(0).prompt), kOpenFailed);
}

// ------------------------------------------------------ a server that goes

// A cluster of this test's own, so that stopping it touches no other test.
class OwnServer {
 public:
  OwnServer() {
    char tmpl[] = "/tmp/pik-pg-stop.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    const std::string cmd = std::string("bash '") + PIK_PG_SERVER_SCRIPT + "' start '" + dir_ + "' >'" + dir_ +
                            ".log' 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    std::ifstream env(dir_ + "/env");
    std::map<std::string, std::string> v;
    for (std::string line; std::getline(env, line);)
      if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    std::ifstream pw(v["PIK_PG_PASSWORD_FILE"]);
    std::stringstream password;
    password << pw.rdbuf();
    server_ = PgServer{v["PIK_PG_HOST"], v["PIK_PG_PORT"], v["PIK_PG_DATABASE"], v["PIK_PG_USER"], password.str(),
                       v["PIK_PG_PID"]};
  }
  ~OwnServer() {
    Stop();
    if (!dir_.empty()) {
      std::filesystem::remove_all(dir_);
      std::filesystem::remove(dir_ + ".log");
    }
  }
  void Stop() {
    if (!dir_.empty()) (void)std::system((std::string("bash '") + PIK_PG_SERVER_SCRIPT + "' stop '" + dir_ + "'").c_str());
  }
  const std::optional<PgServer>& Server() const { return server_; }
  std::string Log() const {
    std::ifstream in(dir_ + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string dir_;
  std::optional<PgServer> server_;
};

TEST(OdbcServerStop, AServerStoppedDuringTheFillEndsInTheGeneralFailureMessage) {
  auto shared = TestServer();
  PIK_NEED_SERVER(shared);  // runs where the test server runs
  OwnServer own;
  ASSERT_TRUE(own.Server()) << own.Log();
  // Rows are fetched 100 at a time; from row 1000 on the server sleeps.
  auto conn = odbc::Connection::Open(PgConnectionString(*own.Server(), "UseDeclareFetch=1;Fetch=100"));
  auto watch = odbc::Connection::Open(PgConnectionString(*own.Server()));

  std::atomic<bool> stopped{false};
  std::thread watcher([&] {
    // Stop the server once the fill is waiting on the sleeping row.
    constexpr auto kPatience = std::chrono::seconds(30);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    odbc::DataAccess data;
    while (std::chrono::steady_clock::now() < until) {
      try {
        auto rs = data.CreateRecordset();
        rs->Open(u"SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'", watch, 0, 1, 1);
        if (rs->GetFields().Item(0).Value() != u"0") break;
      } catch (const rt::Error&) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    own.Stop();
    stopped = true;
  });

  odbc::DataAccess data;
  headless::Host host{data};
  headless::Site site;
  control::Pik pik{host, site};
  pik.ActiveConnection(conn);
  pik.PikSQL(u"SELECT i, 'r' || i FROM generate_series(1, 5000) i WHERE i < 1000 OR pg_sleep(60) IS NULL");
  pik.AddHeader(0, u"N", 900);
  pik.AddHeader(1, u"R", 900);
  std::int32_t rows = -1;
  host.Script({Action::Inspect([&](headless::Window& w) { rows = w.FindList("lstPik")->RowCount(); }),
               Action::Esc()});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  watcher.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(pik.Cancel(), rt::True);
  EXPECT_EQ(rows, 0);  // nothing of the rows read before is shown
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].style, kCritical);
  EXPECT_NE(U(host.Messages()[0].prompt).find("terminating connection"), std::string::npos)
      << U(host.Messages()[0].prompt);

  // The connection is gone: the next cycle cannot open its query.
  host.ClearMessages();
  EXPECT_EQ(pik.ShowPik(), rt::False);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(U(host.Messages()[0].prompt), kOpenFailed);
}

}  // namespace
}  // namespace pik_test
