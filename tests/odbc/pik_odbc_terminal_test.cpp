// `pik` on a PostgreSQL server through ODBC, in a real terminal (tmux): a
// pick, a cancel, a rejected query, a wrong password, the connection string
// on the command line, in a file and in the environment, and Ctrl+C while
// a long query runs on the server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/odbc/odbc_data.h"
#include "testenv/odbc_test_env.h"
#include "tests/odbc/connection_file.h"
#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_test {
namespace {

using pik_term::Result;
using pik_term::Terminal;

// The order fixes where the keys land among the three items: Enter alone takes A1, Down then Enter
// takes B2, End then Enter takes C3.
constexpr char kItems[] = "SELECT code, name FROM items ORDER BY code";

// One run of pik from start to exit: how the connection string gets in, the query, what is typed,
// and the exit status and output it must end with. The statuses used are 0 for a pick, 1 for a
// cancel and 2 for a refusal or failure.
struct Case {
  const char* name;
  enum class Via { kFile, kArgument, kEnvironment } via;
  std::string sql;
  std::vector<std::string> keys;  // once the dialog shows; none: no dialog
  int status;
  // `out` is compared whole, `err` only searched for, so an empty `err` matches whatever was
  // written there.
  std::string out, err;  // err: a piece of standard error
  bool wrongPassword = false;
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PikOdbc : public ::testing::TestWithParam<Case> {};

// Past the cut the filter asks the server: row 32,768 of big is found by
// typing, through libpq and through ODBC alike.
TEST(PikServerFilter, FindsTheRowPastTheCut) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  const PgServer& s = *server;
  // In libpq's keyword=value form the single quotes keep a password with blanks together as one
  // value.
  const std::string conninfo = "host=" + s.host + " port=" + s.port + " dbname=" + s.database + " user=" + s.user +
                               " password='" + s.password + "'";
  const struct {
    const char* name;
    std::string connection;
    const char* option;
  } routes[] = {{"libpq", conninfo, "--pg-file"}, {"ODBC", PgConnectionString(s), "--odbc-file"}};
  // Both routes must give the same notices and the same output line, so the checks carry the
  // route's name to tell them apart.
  for (const auto& route : routes) {
    ConnectionFile file(route.connection);
    Terminal t(pik_term::Pik({route.option, file.Path(), "--sql", "SELECT n, c0, c1 FROM big ORDER BY n"}));
    // `n` starts at 0, so the 32767 rows held are 0 to 32766 and the row with n = 32768 is not
    // among them. Waiting for this notice makes sure the list was cut before anything is typed.
    pik_term::See(t, "Only the first 32767 rows are shown");
    // Typed with a capital B while the stored text is b32768: the filter has to ignore case to
    // find it.
    t.Literal("B32768");
    pik_term::See(t, "Filtered at the source: 1 row matches.");
    // Enter takes the current row, so the filtered row must be on the screen before the key is
    // sent.
    pik_term::See(t, "a32768");
    t.Keys({"Enter"});
    Result r = t.Wait();
    EXPECT_EQ(r.status, 0) << route.name << ": " << r.err;
    EXPECT_EQ(r.out, "32768\ta32768\tb32768\n") << route.name;
  }
}

TEST_P(PikOdbc, EndsAsWithASqliteDatabase) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  const Case& c = GetParam();
  PgServer s = *server;
  // `s` is a copy, and the check at the end searches for its password, so in this case it is the
  // wrong password that must not appear in the error text.
  if (c.wrongPassword) s.password = "not-the-password-4711";
  const std::string cs = PgConnectionString(s);
  // Written for each case, though only kFile passes its path on.
  ConnectionFile file(cs);
  std::vector<std::string> args;
  switch (c.via) {
    case Case::Via::kFile: args = {"--odbc-file", file.Path()}; break;
    case Case::Via::kArgument: args = {"--odbc", cs}; break;
    case Case::Via::kEnvironment:
      // Set in the test's own process, so it has to happen before the terminal starts pik. It is
      // removed right after the start, which keeps it out of the cases that follow.
      setenv("PIK_ODBC", cs.c_str(), 1);
      args = {"--odbc-env"};
      break;
  }
  args.insert(args.end(), {"--sql", c.sql, "--header", "Code:900", "--header", "Name:2400"});
  Terminal t(pik_term::Pik(args));
  unsetenv("PIK_ODBC");
  Result r;
  // Without keys pik has to end by itself. That covers the row that fails while read too: the
  // error at n = 250 comes before a dialog is up.
  if (c.keys.empty()) {
    EXPECT_TRUE(pik_term::EndedWithoutDialog(t));
    r = t.Wait();
  } else {
    // Keys go out only once a row of the list is visible, so that they reach the dialog and not a
    // program still starting.
    pik_term::Shown(t, "Banana split");
    t.Keys(c.keys);
    r = t.Wait();
  }
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // Needs a server whose password is not empty: find gives 0 for an empty text, and the check
  // would fail.
  EXPECT_EQ(r.err.find(s.password), std::string::npos) << r.err;
}

// The last argument turns each case's name into the test's name, so names must be unique and hold
// letters and digits only. 42601 is the SQLSTATE for a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Server, PikOdbc,
    ::testing::Values(
        Case{"PickFromAConnectionFile", Case::Via::kFile, kItems, {"Down", "Enter"}, 0, "B2\tBanana split\n", ""},
        Case{"PickWithTheStringOnTheCommandLine",
             Case::Via::kArgument,
             kItems,
             {"End", "Enter"},
             0,
             "C3\tCherry\n",
             ""},
        Case{
            "PickWithTheStringInTheEnvironment", Case::Via::kEnvironment, kItems, {"Enter"}, 0, "A1\tApple\n", ""},
        Case{"Cancel", Case::Via::kFile, kItems, {"Escape"}, 1, "", ""},
        Case{"RejectedQuery", Case::Via::kFile, "SELEKT code FROM items", {}, 2, "", "[42601]"},
        Case{"QueryThatWrites", Case::Via::kFile, "DELETE FROM scratch", {}, 2, "", "gives no rows"},
        Case{"RowFailsWhileRead",
             Case::Via::kFile,
             "SELECT n, 10 / (n - 250) FROM big ORDER BY n",
             {},
             2,
             "",
             "division by zero"},
        Case{"WrongPassword", Case::Via::kFile, kItems, {}, 2, "", "password authentication failed", true}),
    [](const auto& info) { return std::string(info.param.name); });

// What pik makes of the query and its parameters on the server, and of a
// role with powers outside the database: a single row printed without the
// dialog, or a refusal.
struct QueryCase {
  const char* name;
  // Connects as the server's superuser instead of the ordinary test user.
  bool admin;
  std::vector<std::string> args;  // after the connection file
  int status;
  std::string out, err;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class PikOdbcQuery : public ::testing::TestWithParam<QueryCase> {};

// No case here may open the dialog: with --select-1 a single row is printed at once, and the
// others are refused with status 2.
TEST_P(PikOdbcQuery, BindsParametersAndRefusesWhatCouldWrite) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  const QueryCase& c = GetParam();
  PgServer s = *server;
  // The comma puts both assignments under the one `if`; user and password must change together.
  // The password check below then covers the superuser's.
  if (c.admin) s.user = s.admin, s.password = s.adminPassword;
  ConnectionFile file(PgConnectionString(s));
  std::vector<std::string> args = {"--odbc-file", file.Path()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Terminal t(pik_term::Pik(args));
  EXPECT_TRUE(pik_term::EndedWithoutDialog(t));
  Result r = t.Wait();
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(s.password), std::string::npos) << r.err;
}

// Parameter b closes a quote and adds a DELETE; getting it back unchanged as a column shows it was
// bound as a value, not pasted into the SQL. Parameter a mixes characters of two, three and four
// UTF-8 bytes. The two superuser cases with SELECT 1 show that --allow-server-roles turns the
// refusal into a pick.
INSTANTIATE_TEST_SUITE_P(
    Server, PikOdbcQuery,
    ::testing::Values(
        QueryCase{"ParametersWithQuotesAndUnicode",
                  false,
                  {"--sql", "SELECT :a AS v, :b AS w", "--param", "a=O'Brien \"q\" \u00E9\u4E2D\U0001F600",
                   "--param", "b='); delete from scratch; --", "--select-1"},
                  0,
                  "O'Brien \"q\" \u00E9\u4E2D\U0001F600\t'); delete from scratch; --\n",
                  ""},
        QueryCase{"ParameterComparedWithAColumn",
                  false,
                  {"--sql", "SELECT code, name FROM items WHERE code = :c", "--param", "c=B2", "--select-1"},
                  0,
                  "B2\tBanana split\n",
                  ""},
        QueryCase{"ParameterWithoutValue",
                  false,
                  {"--sql", "SELECT :a", "--select-1"},
                  2,
                  "",
                  "no value is given for it"},
        QueryCase{"BareQuestionMark",
                  false,
                  {"--sql", "SELECT code FROM items WHERE code = ?"},
                  2,
                  "",
                  "name parameters :NAME"},
        QueryCase{"SeveralStatements",
                  false,
                  {"--sql", "SELECT 1; DELETE FROM scratch"},
                  2,
                  "",
                  "more than one statement"},
        QueryCase{"SuperuserRefused", true, {"--sql", "SELECT 1"}, 2, "", "outside the database (superuser"},
        QueryCase{
            "SuperuserAllowed", true, {"--sql", "SELECT 1", "--allow-server-roles", "--select-1"}, 0, "1\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A sleep of this test's own, told apart from other tests' on the server.
constexpr char kLongQuery[] = "SELECT pg_sleep(59.5)";

// How many sessions of the server run it now.
int Sleeping(const std::shared_ptr<odbc::Connection>& c) {
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  // The driver may wrap the text (in a cursor's declaration); this query
  // holds it too, and is not counted.
  rs->Open(
      u"SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid()"
      u" AND position('" +
          rt::FromUtf8(kLongQuery) + u"' in query) > 0",
      c, 0, 1, 1);
  // count(*) gives exactly one row and never a null, so the value is read without a check.
  return std::stoi(rt::ToUtf8(*rs->GetFields().Item(0).Value()));
}

TEST(PikOdbcInterrupt, CtrlCDuringALongQueryCancelsItOnTheServer) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  ConnectionFile file(PgConnectionString(*server));
  // A session of its own under the same user as pik: PostgreSQL shows an ordinary role the query
  // text of its own sessions, not of other users'.
  auto watch = odbc::Connection::Open(PgConnectionString(*server));
  // Later counts are compared with this one rather than with 0, so a sleep already running on the
  // server does not pass for pik's.
  const int before = Sleeping(watch);
  Terminal t(pik_term::Pik({"--odbc-file", file.Path(), "--sql", kLongQuery}));

  // Up to 20 s for the query to appear, under 15 s for pik to end and 20 s for the query to go
  // make 55 s, less than the 59.5 s it sleeps. A query that is gone in time was therefore
  // cancelled and did not just finish.
  constexpr auto kBound = std::chrono::seconds(20);
  auto until = std::chrono::steady_clock::now() + kBound;
  while (Sleeping(watch) == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Asked again because the loop also ends when the time is up.
  ASSERT_GT(Sleeping(watch), before) << "the query never ran on the server";

  // Taken before the key is sent, so the 15 s bound covers delivery of the key as well as pik's
  // own ending.
  const auto pressed = std::chrono::steady_clock::now();
  t.Keys({"C-c"});
  Result r = t.Wait();
  // SIGINT is 2, so the status is 130, as a shell reports a program ended by Ctrl+C.
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(15));
  // The server stopped the query instead of sleeping on.
  until = std::chrono::steady_clock::now() + kBound;
  while (Sleeping(watch) > before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Sleeping(watch), before);
}

}  // namespace
}  // namespace pik_test

namespace pik_test {
namespace {

// Needs no database server: the runs end at the options, at a file that cannot be read, or at the
// driver manager, which answers IM002 for a data source name it does not know.
TEST(PikOdbcOptions, HelpAndUsageErrors) {
  pik_term::Result help = pik_term::RunDetached(pik_term::Pik({"--help"}));
  for (const char* word : {"--odbc CONNECTION", "--odbc-file PATH", "--odbc-env", "PIK_ODBC", "--dsn NAME"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--odbc", "DSN=x", "--db", "a.db", "--sql", "SELECT 1"}, "one source of rows"},
      {{"--odbc", "DSN=x", "--dsn", "x", "--sql", "SELECT 1"}, "one source of rows"},
      {{"--dsn", "x"}, "--sql QUERY is missing"},
      {{"--odbc-env", "--sql", "SELECT 1"}, "PIK_ODBC is not set"},
      {{"--odbc-file", "/nonexistent/pik-conn", "--sql", "SELECT 1"}, "cannot read the connection file"},
      {{"--dsn", "pik-no-such-dsn", "--sql", "SELECT 1"}, "cannot connect: [IM002]"},
  };
  // Must come before the loop: a value inherited from the caller's environment would give
  // --odbc-env a connection, and the "not set" message would not come.
  unsetenv("PIK_ODBC");
  for (const Case& c : cases) {
    pik_term::Result r = pik_term::RunDetached(pik_term::Pik(c.args));
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pik_test
