// What the PostgreSQL server sees of a bound value that pik sends through
// the ODBC driver: the statement as the server shows it while it runs
// (pg_stat_activity, read from another session) holds $1, never the value,
// for a --param value and for a word searched at the source, on a
// connection string and on a data source name, also one whose odbc.ini
// asks for the driver's own cursor; without a cut, in the server's log of
// the session, read a block at a time through a cursor; and the value
// comes back exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "apps/pik/source.h"
#include "apps/pik/source_filter.h"
#include "platform/odbc/odbc_data.h"
#include "testenv/odbc_test_env.h"

namespace pik_app {
namespace {

// Quotes of both kinds, a backslash, dollar quotes, the LIKE pattern's own
// characters and its escape, the end of a statement and a comment: lower
// case, as the filter's words are.
constexpr char kHostile[] = "o'brien \"q\" \\ $$ $t$ %_! ); -- \u00E9";
// A piece of it that no statement text of pik's own holds.
constexpr char kHostilePiece[] = "brien";
constexpr int kStallSeconds = 1;
constexpr std::int32_t kLimit = 3;
// How long the session is watched for the statement to show.
constexpr auto kWatchFor = std::chrono::seconds(20);
constexpr auto kWatchEvery = std::chrono::milliseconds(5);

std::string FirstCell(host::Recordset& rs) {
  if (rs.RecordCount() == 0) return "<no record>";
  rs.MoveFirst();
  const auto v = rs.GetFields().Item(0).Value();
  return v ? rt::ToUtf8(*v) : "<null>";
}

std::string ReadFirst(const std::shared_ptr<odbc::Connection>& c, const std::string& sql) {
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(rt::FromUtf8(sql), c, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  return FirstCell(*rs);
}

std::unique_ptr<host::Recordset> OpenOn(Source& source, const std::string& sql) {
  auto rs = source.Data().CreateRecordset();
  rs->Open(rt::FromUtf8(sql), source.Connection(), host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  return rs;
}

// The data sources of these tests in an odbc.ini of their own, made once
// per process and removed at exit: the driver manager reads the file once
// and keeps what it read.
struct Route {
  const char* name;
  const char* dsn;       // the data source's name; none: a connection string
  const char* settings;  // the data source's own, in odbc.ini
};

constexpr Route kRoutes[] = {{"ConnectionString", nullptr, ""},
                             {"DataSourceName", "pik_wire_plain", ""},
                             {"DataSourceAskingForTheDriversCursor", "pik_wire_cursor",
                              "UseDeclareFetch=1\nFetch=100\nUseServerSidePrepare=0\n"}};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class DataSourceFile {
 public:
  explicit DataSourceFile(const pik_test::PgServer& s)
      : path_((std::filesystem::temp_directory_path() / ("pik-wire-ini-" + std::to_string(getpid()))).string()) {
    std::ofstream out(path_);
    for (const Route& r : kRoutes)
      if (r.dsn != nullptr)
        out << "[" << r.dsn << "]\nDriver=" << pik_test::kPgDriver << "\nServername=" << s.host
            << "\nPort=" << s.port << "\nDatabase=" << s.database << "\n"
            << r.settings;
    setenv("ODBCINI", path_.c_str(), 1);
  }
  ~DataSourceFile() { std::filesystem::remove(path_); }
  DataSourceFile(const DataSourceFile&) = delete;
  DataSourceFile& operator=(const DataSourceFile&) = delete;

  static void MakeOnce(const pik_test::PgServer& s) { static const DataSourceFile file(s); }

 private:
  std::string path_;
};

// What the server logs of one session from the moment this is made (the
// test server logs every statement): its entries, each a line with its
// continuation lines, "DETAIL:" entries (the values of parameters) left
// out.
class SessionLog {
 public:
  SessionLog(std::string path, const std::string& pid)
      : path_(std::move(path)), tag_("[" + pid + "] "), from_(Size()) {}

  std::vector<std::string> Statements() const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from_));
    std::vector<std::string> entries;
    bool mine = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '\t') {
        if (mine) entries.back() += "\n" + line.substr(1);
        continue;
      }
      const std::size_t at = line.find(tag_);
      mine = at != std::string::npos && line.compare(at + tag_.size(), kDetail.size(), kDetail) != 0;
      if (mine) entries.push_back(line.substr(at + tag_.size()));
    }
    return entries;
  }

 private:
  static constexpr std::string_view kDetail = "DETAIL:";
  std::uintmax_t Size() const {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(path_, ec);
    return ec ? 0 : n;
  }
  std::string path_, tag_;
  std::uintmax_t from_;
};

class OdbcWire : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    server = pik_test::TestServer();
    PIK_NEED_SERVER(server);
    DataSourceFile::MakeOnce(*server);
    Options o;
    o.odbc = GetParam().dsn != nullptr
                 ? "DSN=" + std::string(GetParam().dsn) + ";Uid=" + odbc::QuoteValue(server->user) +
                       ";Pwd=" + odbc::QuoteValue(server->password)
                 : pik_test::PgConnectionString(*server);
    source = OpenSource(o, "");
    watch = odbc::Connection::Open(pik_test::PgConnectionString(*server));
    source->SetReading(0, {});
    pid = FirstCell(*OpenOn(*source, "SELECT pg_backend_pid()"));
  }

  // Runs `run` on another thread and gives the text of the statement that
  // the source's session runs while it sleeps, as the server shows it.
  std::string StalledText(const std::function<void()>& run) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread runner([&] {
      try {
        run();
      } catch (...) {
        failure = std::current_exception();
      }
      done = true;
    });
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + kWatchFor;
    while (seen.empty() && !done && std::chrono::steady_clock::now() < deadline) {
      const std::string text =
          ReadFirst(watch, "SELECT query FROM pg_stat_activity WHERE state = 'active' AND pid = " + pid +
                               " AND query LIKE '%pg_sleep%'");
      if (text != "<no record>") seen = text;
      else std::this_thread::sleep_for(kWatchEvery);
    }
    runner.join();
    if (failure) std::rethrow_exception(failure);
    return seen;
  }

  void ExpectParameters(const std::string& text, const std::vector<std::string>& markers) {
    ASSERT_FALSE(text.empty()) << "the statement was never seen running";
    for (const std::string& m : markers) EXPECT_NE(text.find(m), std::string::npos) << text;
    EXPECT_EQ(text.find(kHostilePiece), std::string::npos) << text;
    // The cut is the server's own: the limit and the record that tells
    // whether any were left.
    EXPECT_NE(text.find("LIMIT " + std::to_string(kLimit + 1)), std::string::npos) << text;
  }

  std::optional<pik_test::PgServer> server;
  std::unique_ptr<Source> source;
  std::shared_ptr<odbc::Connection> watch;
  std::string pid;
};

TEST_P(OdbcWire, AParamValueReachesTheServerAsAParameter) {
  const std::string sql = "SELECT :v AS v FROM pg_sleep(" + std::to_string(kStallSeconds) + ")";
  const std::vector<Param> params = {{"v", kHostile}};
  source->Check(sql, params);
  source->SetReading(kLimit, params);
  std::string back;
  const std::string text = StalledText([&] { back = FirstCell(*OpenOn(*source, sql)); });
  ExpectParameters(text, {"$1"});
  EXPECT_EQ(back, kHostile);
}

TEST_P(OdbcWire, ASearchWordAtTheSourceReachesTheServerAsAParameter) {
  const std::string sql = "SELECT :v || ' tail' AS v FROM pg_sleep(" + std::to_string(kStallSeconds) + ")";
  SourceFilter filter(*source, sql, {"v"}, kLimit, {{"v", kHostile}});
  terminal::SearchResult found;
  const std::string text = StalledText([&] { found = filter.Find({{kHostile}, {0}}); });
  ExpectParameters(text, {"$1", "$2"});
  ASSERT_NE(found.rows, nullptr);
  EXPECT_EQ(FirstCell(*found.rows), std::string(kHostile) + " tail");
  EXPECT_FALSE(found.cut);
}

TEST_P(OdbcWire, TheServerCutsTheReadAndATextThatIsNoSubqueryRunsAsItIs) {
  source->SetReading(kLimit, {});
  auto rs = OpenOn(*source, "SELECT i FROM generate_series(1, 1000000) i");
  EXPECT_EQ(rs->RecordCount(), kLimit);
  EXPECT_TRUE(source->LastResultCut());
  // Exactly the limit's worth is no cut.
  rs = OpenOn(*source, "SELECT i FROM generate_series(1, " + std::to_string(kLimit) + ") i");
  EXPECT_EQ(rs->RecordCount(), kLimit);
  EXPECT_FALSE(source->LastResultCut());
  // The server takes no SHOW as a subquery: it runs alone.
  rs = OpenOn(*source, "SHOW standard_conforming_strings");
  EXPECT_EQ(FirstCell(*rs), "on");
  EXPECT_FALSE(source->LastResultCut());
}

TEST_P(OdbcWire, WithoutACutTheCursorsQueryTakesTheValueAsAParameter) {
  const std::optional<std::string> logPath = pik_test::ServerSetting("PIK_PG_LOG");
  if (!logPath) {
    if (pik_test::ServerRequired()) FAIL() << "the server names no log (PIK_PG_LOG): it is needed here";
    GTEST_SKIP() << "the server names no log (PIK_PG_LOG)";
  }
  // More rows than one block of the cursor holds, the value in each.
  constexpr int kRows = 10000;
  const std::string sql = "SELECT :v || i AS v FROM generate_series(1, " + std::to_string(kRows) + ") i";
  source->SetReading(0, {{"v", kHostile}});
  const SessionLog log(*logPath, pid);
  auto rs = OpenOn(*source, sql);
  ASSERT_EQ(rs->RecordCount(), kRows);
  EXPECT_FALSE(source->LastResultCut());
  // Every block in its place, none twice.
  rs->MoveFirst();
  for (int i = 1; i <= kRows; ++i, rs->MoveNext()) {
    const auto v = rs->GetFields().Item(0).Value();
    ASSERT_TRUE(v);
    ASSERT_EQ(rt::ToUtf8(*v), kHostile + std::to_string(i));
  }
  const std::vector<std::string> statements = log.Statements();
  bool declared = false;
  for (const std::string& s : statements) {
    EXPECT_EQ(s.find(kHostilePiece), std::string::npos) << s;
    declared = declared || s.find("DECLARE pik_rows NO SCROLL CURSOR FOR SELECT $1 || i") != std::string::npos;
  }
  EXPECT_TRUE(declared) << ::testing::PrintToString(statements);
}

INSTANTIATE_TEST_SUITE_P(Routes, OdbcWire, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pik_app
