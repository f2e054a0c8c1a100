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
#include "tests/odbc/pick_cases.h"

namespace pik_test {
namespace {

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
  const FailureWords failure =
      pg ? FailureWords{"division by zero", "[22012]"} : FailureWords{"integer overflow", "[HY000]"};
  for (const Case& c : Cases()) {
    odbc::DataAccess data;
    ExpectPickCase(c, data, c.streaming ? streaming : conn, pg || c.sqlite.empty() ? c.postgres : c.sqlite,
                   !pg && c.sqliteRow ? *c.sqliteRow : c.want.row, !pg && c.sqliteWant ? *c.sqliteWant : c.want,
                   failure);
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
    const std::string cmd =
        std::string("bash '") + PIK_PG_SERVER_SCRIPT + "' start '" + dir_ + "' >'" + dir_ + ".log' 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    std::ifstream env(dir_ + "/env");
    std::map<std::string, std::string> v;
    for (std::string line; std::getline(env, line);)
      if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    std::ifstream pw(v["PIK_PG_PASSWORD_FILE"]);
    std::stringstream password;
    password << pw.rdbuf();
    server_ = PgServer{v["PIK_PG_HOST"], v["PIK_PG_PORT"], v["PIK_PG_DATABASE"],
                       v["PIK_PG_USER"], password.str(),   v["PIK_PG_PID"]};
  }
  ~OwnServer() {
    Stop();
    if (!dir_.empty()) {
      std::filesystem::remove_all(dir_);
      std::filesystem::remove(dir_ + ".log");
    }
  }
  void Stop() {
    if (!dir_.empty())
      (void)std::system((std::string("bash '") + PIK_PG_SERVER_SCRIPT + "' stop '" + dir_ + "'").c_str());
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
  host.Script(
      {Action::Inspect([&](headless::Window& w) { rows = w.FindList("lstPik")->RowCount(); }), Action::Esc()});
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
