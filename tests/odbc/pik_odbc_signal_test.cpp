// `pik` on the PostgreSQL server when it is told to stop: Ctrl+C, SIGTERM
// and SIGHUP during a query end it with 128 + the signal's number within
// the deadline, also when the server's backend for the query is stopped and
// never answers; the query does not go on running there; and what pik says
// on standard error is one line without a password or a raw control byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/odbc/odbc_data.h"
#include "testenv/odbc_test_env.h"
#include "tests/odbc/connection_file.h"
#include "tests/odbc/freezing_proxy.h"
#include "tests/odbc/silent_server.h"
#include "testenv/pg_test_env.h"
#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_test {
namespace {

using Clock = std::chrono::steady_clock;
using pik_term::Result;
using pik_term::Terminal;

// pik ends within its deadline (3 s); this bounds it with room for a busy
// machine. A bound, not a measurement.
constexpr auto kEndBound = std::chrono::seconds(5);
constexpr auto kWaitBound = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(50);
// Into the end of the dialog, which waits for a search the server holds.
constexpr auto kIntoTheEnd = std::chrono::milliseconds(500);

// The server's backend process for a query, stopped by SIGSTOP until this
// goes, whatever the test's outcome.
class StoppedBackend {
 public:
  explicit StoppedBackend(pid_t pid) : pid_(pid) { stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~StoppedBackend() {
    if (stopped_) kill(pid_, SIGCONT);
  }
  StoppedBackend(const StoppedBackend&) = delete;
  StoppedBackend& operator=(const StoppedBackend&) = delete;
  bool Stopped() const { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

std::string Scalar(const std::shared_ptr<odbc::Connection>& c, const std::string& sql) {
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(rt::FromUtf8(sql), c, 0, 1, 1);
  if (rs->RecordCount() == 0) return "";
  const auto v = rs->GetFields().Item(0).Value();
  return v ? rt::ToUtf8(*v) : "";
}

// The backend that runs `query` now, or 0.
pid_t Backend(const std::shared_ptr<odbc::Connection>& admin, const std::string& query) {
  // The driver may run it inside a cursor's declaration: found as a part.
  const std::string pid = Scalar(admin,
                                 "SELECT coalesce(max(pid), 0) FROM pg_stat_activity WHERE state = 'active'"
                                 " AND pid <> pg_backend_pid() AND strpos(query, '" +
                                     query + "') > 0");
  return static_cast<pid_t>(std::atol(pid.c_str()));
}

std::shared_ptr<odbc::Connection> Admin(const PgServer& s) {
  PgServer admin = s;
  admin.user = s.admin;
  admin.password = s.adminPassword;
  odbc::ConnectOptions options;
  options.allowServerRoles = true;  // to look at and stop the server's backends
  return odbc::Connection::Open(PgConnectionString(admin), options);
}

struct SignalCase {
  const char* name;
  int signal;  // SIGINT is typed as Ctrl+C on the terminal
  bool stalled;
  bool libpq = false;  // through --pg-file, else --odbc-file
  // During the search of --select-1 past the cut instead of the first read.
  bool search = false;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// Fast to its cut, slow past it: only the search at the source, which looks
// at every row, reaches the sleep.
std::string SlowPastTheCut(const std::string& sleep) {
  return "SELECT n, CASE WHEN n > 40000 THEN " + sleep + "::text END AS c FROM generate_series(1, 50000) n";
}

class PikOdbcSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PikOdbcSignal, EndsWithTheSignalsStatusWithinTheDeadline) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  ASSERT_FALSE(server->admin.empty()) << "the test server has no superuser";
  const SignalCase& c = GetParam();
  // A query of this case's own, told apart from other tests' on the server.
  const std::string sleep = std::string("pg_sleep(58.") + std::to_string(c.signal) + (c.stalled ? "1" : "2") +
                            (c.search ? "3" : "") + ")";
  const std::string sql = c.search ? SlowPastTheCut(sleep) : "SELECT " + sleep;
  ConnectionFile file(c.libpq ? TestConninfo(*server) : PgConnectionString(*server));
  auto admin = Admin(*server);
  std::vector<std::string> args = {c.libpq ? "--pg-file" : "--odbc-file", file.Path(), "--sql", sql};
  if (c.search) args.insert(args.end(), {"--select-1", "--query", "zzz"});
  Terminal t(pik_term::Pik(args));
  // The search runs the query inside its own, which names it pik_q.
  const std::string query = c.search ? sql + "\n) AS pik_q" : sql;

  pid_t backend = 0;
  for (const auto until = Clock::now() + kWaitBound; backend == 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(kPoll);
    backend = Backend(admin, query);
  }
  ASSERT_GT(backend, 0) << "the query never ran on the server";
  std::optional<StoppedBackend> stopped;
  if (c.stalled) {
    stopped.emplace(backend);
    ASSERT_TRUE(stopped->Stopped());
  }

  const auto sent = Clock::now();
  if (c.signal == SIGINT) {
    t.Keys({"C-c"});
  } else {
    const pid_t pik = PikPid(t);
    ASSERT_GT(pik, 0);
    ASSERT_EQ(kill(pik, c.signal), 0);
  }
  while (!t.Ended() && Clock::now() - sent < kWaitBound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto took = Clock::now() - sent;
  Result r = t.Wait();
  EXPECT_EQ(r.status, 128 + c.signal) << r.err;
  EXPECT_LT(took, kEndBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find(server->password), std::string::npos) << r.err;

  if (c.stalled) return;  // a stopped backend cannot end its query
  // Not stalled: the cancel reached the server, which stopped the query.
  pid_t still = backend;
  for (const auto until = Clock::now() + kWaitBound; still != 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(kPoll);
    still = Backend(admin, query);
  }
  EXPECT_EQ(still, 0) << "the query still runs on the server";
}

INSTANTIATE_TEST_SUITE_P(Server, PikOdbcSignal,
                         ::testing::Values(SignalCase{"CtrlCStalled", SIGINT, true},
                                           SignalCase{"TermStalled", SIGTERM, true},
                                           SignalCase{"HangupStalled", SIGHUP, true},
                                           SignalCase{"CtrlC", SIGINT, false}, SignalCase{"Term", SIGTERM, false},
                                           SignalCase{"Hangup", SIGHUP, false},
                                           SignalCase{"LibpqCtrlCStalled", SIGINT, true, true},
                                           SignalCase{"LibpqTermStalled", SIGTERM, true, true},
                                           SignalCase{"LibpqCtrlC", SIGINT, false, true},
                                           SignalCase{"LibpqHangup", SIGHUP, false, true},
                                           SignalCase{"LibpqSearchCtrlC", SIGINT, false, true, true},
                                           SignalCase{"LibpqSearchTermStalled", SIGTERM, true, true, true},
                                           SignalCase{"SearchTerm", SIGTERM, false, false, true},
                                           SignalCase{"SearchCtrlCStalled", SIGINT, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog while a search or sort at the source waits on a server that
// never answers (its backend stopped once the dialog shows, so that the
// next statement goes to a process that does not read it): every way out
// ends pik within the deadline with its usual status, the terminal given
// back, the inline region cleared.
// kEscThenTerm: SIGTERM while the end of the dialog waits for the search.
enum class Ending { kEsc, kEnter, kCtrlC, kTerm, kEscThenTerm };
struct StallCase {
  const char* name;
  std::vector<std::string> ask;  // the keys that send the statement
  std::string asking;            // the notice that shows it is under way
  Ending ending;
  bool libpq;
  bool inlineRegion = false;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

constexpr char kPastTheCut[] = "SELECT n, c0, c1 FROM big ORDER BY n";
constexpr char kFiltering[] = "Filtering all rows at the source";
constexpr char kSorting[] = "Sorting all rows at the source";

// The backend of the session named `application`, found by that name.
pid_t BackendOf(const std::shared_ptr<odbc::Connection>& admin, const std::string& application) {
  return static_cast<pid_t>(std::atol(Scalar(admin,
                                             "SELECT coalesce(max(pid), 0) FROM pg_stat_activity WHERE "
                                             "application_name = '" +
                                                 application + "'")
                                          .c_str()));
}

class PikStalledDialog : public ::testing::TestWithParam<StallCase> {};

TEST_P(PikStalledDialog, EndsWithinTheDeadlineAndGivesTheTerminalBack) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  ASSERT_FALSE(server->admin.empty()) << "the test server has no superuser";
  const StallCase& c = GetParam();
  // The session is told apart from other tests' by its name.
  const std::string application = std::string("pik_stall_") + c.name;
  ConnectionFile file(c.libpq ? TestConninfo(*server) + " application_name=" + application
                              : PgConnectionString(*server, "pqopt={application_name=" + application + "}"));
  auto admin = Admin(*server);
  std::vector<std::string> args = {c.libpq ? "--pg-file" : "--odbc-file", file.Path(), "--sql", kPastTheCut};
  if (c.inlineRegion) args.emplace_back("--inline=12");
  Terminal t(pik_term::Pik(args));
  pik_term::Shown(t, "Only the first 32767 rows are shown");
  const pid_t backend = BackendOf(admin, application);
  ASSERT_GT(backend, 0) << "no session of pik's on the server";
  StoppedBackend stopped(backend);
  ASSERT_TRUE(stopped.Stopped());
  t.Keys(c.ask);
  pik_term::Shown(t, c.asking);

  const auto sent = Clock::now();
  int status = 0;
  switch (c.ending) {
    case Ending::kEsc: t.Keys({"Escape"}), status = 1; break;
    case Ending::kEnter: t.Keys({"Enter"}), status = 0; break;
    case Ending::kCtrlC: t.Keys({"C-c"}), status = 128 + SIGINT; break;
    case Ending::kTerm:
    case Ending::kEscThenTerm: {
      const pid_t pik = PikPid(t);
      ASSERT_GT(pik, 0);
      if (c.ending == Ending::kEscThenTerm) {
        t.Keys({"Escape"});
        std::this_thread::sleep_for(kIntoTheEnd);
      }
      ASSERT_EQ(kill(pik, SIGTERM), 0);
      status = 128 + SIGTERM;
      break;
    }
  }
  while (!t.Ended() && Clock::now() - sent < kWaitBound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto took = Clock::now() - sent;
  Result r = t.Wait();
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_LT(took, kEndBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // Enter picks the first row the list shows meanwhile; the others print none.
  EXPECT_EQ(r.out, c.ending == Ending::kEnter ? "3\ta3\tb3\n" : "");
  pik_term::ExpectRestored(t, "Filter:");
}

const std::vector<std::string> kSearch = {"b", "3"};
const std::vector<std::string> kSort = {"M-1"};

INSTANTIATE_TEST_SUITE_P(
    Server, PikStalledDialog,
    ::testing::Values(StallCase{"SearchEsc", kSearch, kFiltering, Ending::kEsc, true},
                      StallCase{"SearchEnter", kSearch, kFiltering, Ending::kEnter, true},
                      StallCase{"SearchCtrlC", kSearch, kFiltering, Ending::kCtrlC, true},
                      StallCase{"SearchTerm", kSearch, kFiltering, Ending::kTerm, true},
                      StallCase{"SortEsc", kSort, kSorting, Ending::kEsc, true},
                      StallCase{"SortTerm", kSort, kSorting, Ending::kTerm, true},
                      StallCase{"SearchEscThenTerm", kSearch, kFiltering, Ending::kEscThenTerm, true},
                      StallCase{"OdbcSearchEscThenTerm", kSearch, kFiltering, Ending::kEscThenTerm, false},
                      StallCase{"InlineSearchEsc", kSearch, kFiltering, Ending::kEsc, true, true},
                      StallCase{"InlineSearchCtrlC", kSearch, kFiltering, Ending::kCtrlC, true, true},
                      StallCase{"OdbcSearchEsc", kSearch, kFiltering, Ending::kEsc, false},
                      StallCase{"OdbcSearchEnter", kSearch, kFiltering, Ending::kEnter, false},
                      StallCase{"OdbcSearchCtrlC", kSearch, kFiltering, Ending::kCtrlC, false},
                      StallCase{"OdbcSearchTerm", kSearch, kFiltering, Ending::kTerm, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog while a search at the source waits on a server that the
// network no longer reaches (a relay that stops answering, its cancel
// requests too): typing goes on, and Esc ends pik within the deadline with
// the cancel's status, the terminal given back.
TEST(PikUnreachableServer, TypingGoesOnAndEscEndsTheDialog) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  ASSERT_FALSE(server->admin.empty()) << "the test server has no superuser";
  auto admin = Admin(*server);
  for (const bool libpq : {true, false}) {
    SCOPED_TRACE(libpq ? "libpq" : "ODBC");
    FreezingProxy proxy(server->host, std::atoi(server->port.c_str()));
    ASSERT_GT(proxy.Port(), 0);
    PgServer relayed = *server;
    relayed.port = std::to_string(proxy.Port());
    const std::string application = std::string("pik_unreachable_") + (libpq ? "libpq" : "odbc");
    ConnectionFile file(libpq ? TestConninfo(relayed) + " application_name=" + application
                              : PgConnectionString(relayed, "pqopt={application_name=" + application + "}"));
    Terminal t(pik_term::Pik({libpq ? "--pg-file" : "--odbc-file", file.Path(), "--sql",
                              SlowPastTheCut("pg_sleep(57." + std::string(libpq ? "1" : "2") + ")")}));
    pik_term::Shown(t, "Only the first 32767 rows are shown");
    t.Literal("z");
    // The search is at the server, in its sleep, when the network goes.
    std::string active;
    for (const auto until = Clock::now() + kWaitBound; active.empty() && Clock::now() < until;) {
      std::this_thread::sleep_for(kPoll);
      active = Scalar(admin, "SELECT pid FROM pg_stat_activity WHERE state = 'active' AND application_name = '" +
                                 application + "'");
    }
    ASSERT_FALSE(active.empty()) << "the search never ran on the server";
    proxy.Freeze();
    t.Literal("y");
    pik_term::See(t, "Filter: zy");
    const auto sent = Clock::now();
    t.Keys({"Escape"});
    while (!t.Ended() && Clock::now() - sent < kWaitBound)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto took = Clock::now() - sent;
    Result r = t.Wait();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_LT(took, kEndBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    pik_term::ExpectRestored(t, "Filter:");
    (void)Scalar(admin, "SELECT pg_cancel_backend(" + active + ")");
  }
}

// What the server and its driver say reaches the terminal as one line:
// no line break inside it, no escape byte, no password.
TEST(PikOdbcMessages, OneLineWithoutPasswordOrControlBytes) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  PgServer wrong = *server;
  wrong.password = "not-the-password-4711";
  struct Case {
    const char* name;
    std::string connection, sql, says;
  } cases[] = {
      {"ColumnNameWithAnEscape", PgConnectionString(*server), "SELECT \"red\x1b[31mtext\" FROM items",
       "red\\x1b[31mtext"},
      {"ErrorOfSeveralLines", PgConnectionString(*server), "SELEKT 1", "[42601]"},
      {"WrongPassword", PgConnectionString(wrong), "SELECT 1", "password authentication failed"},
  };
  for (const Case& c : cases) {
    ConnectionFile file(c.connection);
    Result r = pik_term::RunDetached(pik_term::Pik({"--odbc-file", file.Path(), "--sql", c.sql}));
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find(server->password), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find(wrong.password), std::string::npos) << c.name;
  }
}

// Ctrl+C and SIGTERM while pik connects to a server that never answers end
// it at once with the signal's status, through either route.
TEST(PikConnectSignal, EndsWhileTheServerNeverAnswers) {
  SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  PgServer s{"127.0.0.1", std::to_string(silent.Port()), "pik_test", "pik_test", "silent-password-4711"};
  const struct {
    const char* name;
    std::string connection;
    const char* option;
  } routes[] = {{"libpq", TestConninfo(s), "--pg-file"}, {"ODBC", PgConnectionString(s), "--odbc-file"}};
  for (const auto& route : routes)
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::string(route.name) + " " + strsignal(signal));
      ConnectionFile file(route.connection);
      Terminal t(pik_term::Pik({route.option, file.Path(), "--sql", "SELECT 1"}));
      pid_t pik = 0;
      for (const auto until = Clock::now() + kWaitBound; pik == 0 && Clock::now() < until;) {
        std::this_thread::sleep_for(kPoll);
        pik = PikPid(t);
      }
      ASSERT_GT(pik, 0);
      // Connected, into the wait for the server's answer.
      ASSERT_TRUE(silent.AwaitConnection(std::chrono::duration_cast<std::chrono::milliseconds>(kWaitBound)))
          << "pik never connected";
      const auto sent = Clock::now();
      if (signal == SIGINT) t.Keys({"C-c"});
      else ASSERT_EQ(kill(pik, signal), 0);
      while (!t.Ended() && Clock::now() - sent < kWaitBound) std::this_thread::sleep_for(kPoll);
      const auto took = Clock::now() - sent;
      Result r = t.Wait();
      EXPECT_EQ(r.status, 128 + signal) << r.err;
      EXPECT_LT(took, kEndBound);
      EXPECT_EQ(r.out, "");
    }
}

// A connect waits a bounded time by default (15 s), and the connection
// string changes that in the driver's own words.
TEST(PikOdbcConnect, TimesOutOnAServerThatNeverAnswers) {
  SilentServer silent;
  ASSERT_GT(silent.Port(), 0);
  PgServer s{"127.0.0.1", std::to_string(silent.Port()), "pik_test", "pik_test", "silent-password-4711"};
  struct Case {
    const char* name;
    std::string extra;
    std::chrono::seconds atLeast, bound;
  } cases[] = {
      {"TheDriversOwnTimeout", "pqopt={connect_timeout=2}", std::chrono::seconds(1), std::chrono::seconds(8)},
      {"Default", "", std::chrono::seconds(10), std::chrono::seconds(25)},
  };
  for (const Case& c : cases) {
    ConnectionFile file(PgConnectionString(s, c.extra));
    const auto start = Clock::now();
    Result r = pik_term::RunDetached(pik_term::Pik({"--odbc-file", file.Path(), "--sql", "SELECT 1"}));
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("timeout expired"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_GE(took, c.atLeast) << c.name;
    EXPECT_LT(took, c.bound) << c.name;
    EXPECT_EQ(r.err.find(s.password), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace pik_test
