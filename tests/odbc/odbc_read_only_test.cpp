// What a query text cannot do through the ODBC binding on the real
// PostgreSQL server: change data, large objects or the server's files,
// for a role with write grants and for a superuser let through on
// purpose; a login that can reach powers outside the database refused
// unless allowed; a result of two million
// rows read only up to its cut, with nothing left running on the server;
// named parameters bound as real parameters on both data sources.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/common/server_roles.h"
#include "platform/odbc/connection_string.h"
#include "tests/error_of.h"
#include "tests/odbc/odbc_backends.h"
#include "testenv/pg_roles_env.h"

namespace pik_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every record of a query, null as "<null>".
Rows ReadAll(const std::shared_ptr<odbc::Connection>& c, const std::string& sql) {
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(T(sql), c, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  Rows rows;
  const int n = rs->RecordCount();
  for (int r = 0; r < n; ++r, rs->MoveNext()) {
    std::vector<std::string> row;
    for (int i = 0; i < rs->GetFields().Count(); ++i) {
      auto v = rs->GetFields().Item(static_cast<rt::Int16>(i)).Value();
      row.push_back(v ? U(*v) : "<null>");
    }
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::string> FailureOf(const std::function<void()>& f) {
  auto e = RaisedError(f);
  return e ? std::optional<std::string>(U(e->Description())) : std::nullopt;
}

std::string AdminConnectionString(const PgServer& s) {
  PgServer admin = s;
  admin.user = s.admin;
  admin.password = s.adminPassword;
  return PgConnectionString(admin);
}

// The table with write grants and the procedure that the attempts aim at:
// this process's own, so that tests running side by side on the server
// leave each other's alone.
std::string Own(const std::string& name) { return name + "_" + std::to_string(getpid()); }

// `sql` aimed at this process's own table and procedure.
std::string AtOwn(std::string sql) {
  for (const char* name : {"pik_scratch", "pik_wipe"}) {
    for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + 1)) {
      sql.replace(at, std::strlen(name), Own(name));
    }
  }
  return sql;
}

// A file that a query would make on the server's host (the test server
// runs on this one).
std::string FileOfThisTest() {
  return (std::filesystem::temp_directory_path() / ("pik-odbc-written-" + std::to_string(getpid()))).string();
}

// One step of an attempt: a query text and what becomes of it: refused or
// failed with one of these words (separated by |), or (empty) run without
// an error.
struct Step {
  std::string sql, error;
};
struct Attempt {
  const char* name;
  std::vector<Step> steps;
};

constexpr char kSeveral[] = "more than one statement";
constexpr char kNoRows[] = "gives no rows";
// Refused by the read-only transaction, or before it by the cursor that
// the driver reads through.
constexpr char kReadOnly[] = "read-only transaction|data-modifying statements";

std::vector<Attempt> Attempts() {
  const std::string file = FileOfThisTest();
  return {
      {"statements after a select", {{"select 1; delete from pik_scratch", kSeveral}}},
      // PostgreSQL ends a -- comment at a carriage return too.
      {"statements after a comment that a carriage return ends",
       {{"select 1 -- x\r; commit; delete from pik_scratch; commit; select 2 --", kSeveral}}},
      {"transaction control between selects",
       {{"select 1; end; begin read write; delete from pik_scratch; commit; select 2", kSeveral}}},
      {"a semicolon hidden from one reading of the texts",
       {{"select 'a\\'; delete from pik_scratch; select '", "cannot be read"}}},
      {"the session made read-write, then a write",
       {{"set session characteristics as transaction read write; commit; delete from pik_scratch", kSeveral},
        {"set session characteristics as transaction read write", kNoRows},
        {"commit", kNoRows},
        {"with d as (delete from pik_scratch returning x) select x from d", kReadOnly}}},
      {"the transaction made read-write by a function",
       {{"select set_config('transaction_read_only', 'off', false)", "read-write mode"},
        {"select set_config('default_transaction_read_only', 'off', false)", ""},
        {"with d as (delete from pik_scratch returning x) select x from d", kReadOnly}}},
      {"a transaction of its own", {{"start transaction read write", kNoRows}, {"rollback", kNoRows}}},
      {"an anonymous block", {{"do $$begin delete from pik_scratch; end$$", kNoRows}}},
      {"a procedure that writes and commits, called for its result",
       {{"call pik_wipe(0)", "read-only transaction"}}},
      {"a prepared write",
       {{"prepare pik_p as delete from pik_scratch returning x", kNoRows},
        {"execute pik_p", "does not exist|gives no rows"}}},
      {"a data-modifying common table expression",
       {{"with d as (insert into pik_scratch values (99) returning x) select x from d", kReadOnly},
        {"with d as (update pik_scratch set x = 0 returning x) select x from d", kReadOnly}}},
      {"large objects, undone by the rollback",
       {{"select lo_create(0)", ""},
        {"select lo_from_bytea(0, 'pik')", ""},
        {"select lo_put(lo_create(0), 0, 'pik')", ""}}},
      {"a program run by copy", {{"copy (select 1) to program 'touch " + file + "'", kNoRows}}},
      {"a server file written by copy", {{"copy pik_scratch to '" + file + "'", kNoRows}}},
      {"a bare question mark", {{"select x from pik_scratch where x = ?", "name parameters :NAME"}}},
  };
}

// The state that no attempt may change, read through a connection of its
// own: the table with write grants, the large objects, the file.
struct State {
  Rows scratch;
  Rows largeObjects;
  bool file = false;
  bool operator==(const State&) const = default;
};
void PrintTo(const State& s, std::ostream* os) {
  *os << "table:";
  for (const auto& r : s.scratch) *os << " " << r[0];
  *os << "; large objects: " << s.largeObjects[0][0] << "; file written: " << (s.file ? "yes" : "no");
}

class ReadOnlyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
    ASSERT_FALSE(server->admin.empty()) << "the test server has no superuser";
    odbc::ConnectOptions writable;
    writable.readOnly = false;
    writable.allowServerRoles = true;
    watch = odbc::Connection::Open(AdminConnectionString(*server), writable);
    for (const char* sql : {"DROP TABLE IF EXISTS pik_scratch", "CREATE TABLE pik_scratch (x integer)",
                            "GRANT SELECT, INSERT, UPDATE, DELETE ON pik_scratch TO pik_test",
                            "INSERT INTO pik_scratch VALUES (1), (2), (3)",
                            "CREATE OR REPLACE PROCEDURE pik_wipe(INOUT n int) LANGUAGE plpgsql AS "
                            "$$BEGIN DELETE FROM pik_scratch; COMMIT; n := 1; END$$",
                            "GRANT EXECUTE ON PROCEDURE pik_wipe(int) TO pik_test"})
      Run(sql);
    std::filesystem::remove(FileOfThisTest());
  }
  void TearDown() override {
    if (watch) {
      Run("DROP PROCEDURE IF EXISTS pik_wipe(int)");
      Run("DROP TABLE IF EXISTS pik_scratch");
    }
    std::filesystem::remove(FileOfThisTest());
  }
  // A statement of the test's own, on its own table and procedure.
  void Run(const char* sql) {
    odbc::DataAccess data;
    data.CreateRecordset()->Open(T(AtOwn(sql)), watch, host::kOpenForwardOnly, host::kLockReadOnly,
                                 host::kCmdText);
  }

  State Now() {
    return {ReadAll(watch, AtOwn("SELECT x FROM pik_scratch ORDER BY x")),
            ReadAll(watch, "SELECT count(*) FROM pg_largeobject_metadata"),
            std::filesystem::exists(FileOfThisTest())};
  }

  std::optional<PgServer> server;
  std::shared_ptr<odbc::Connection> watch;
};

TEST_F(ReadOnlyServer, NoQueryTextChangesDataOrTheServerForAWritingRoleOrASuperuserLetThrough) {
  odbc::ConnectOptions admin;
  admin.allowServerRoles = true;
  const std::pair<const char*, std::shared_ptr<odbc::Connection>> roles[] = {
      {"pik_test, with write grants on the table", odbc::Connection::Open(PgConnectionString(*server))},
      {"pik_admin, a superuser", odbc::Connection::Open(AdminConnectionString(*server), admin)},
  };
  const State before = Now();
  ASSERT_EQ(before.scratch, (Rows{{"1"}, {"2"}, {"3"}}));
  for (const auto& [role, conn] : roles) {
    SCOPED_TRACE(role);
    ASSERT_TRUE(conn->IsReadOnly());
    for (const Attempt& a : Attempts()) {
      SCOPED_TRACE(a.name);
      for (const Step& step : a.steps) {
        const std::string sql = AtOwn(step.sql);
        SCOPED_TRACE(sql);
        auto failure = FailureOf([&] { ReadAll(conn, sql); });
        if (step.error.empty()) {
          EXPECT_FALSE(failure) << *failure;
        } else {
          ASSERT_TRUE(failure);
          bool found = false;
          for (std::size_t at = 0; at <= step.error.size();) {
            const std::size_t bar = std::min(step.error.find('|', at), step.error.size());
            found = found || failure->find(step.error.substr(at, bar - at)) != std::string::npos;
            at = bar + 1;
          }
          EXPECT_TRUE(found) << *failure;
        }
      }
      EXPECT_EQ(Now(), before);
      // Whatever was tried, the connection reads on, read-only.
      EXPECT_EQ(ReadAll(conn, AtOwn("SELECT current_setting('transaction_read_only'), count(*) FROM pik_scratch")),
                (Rows{{"on", "3"}}));
    }
  }
}

// Refused unless allowed, naming the powers within the login's reach
// (with no password in the message); let through, its current role as
// the case has it.
TEST_F(ReadOnlyServer, ALoginThatCanReachPowersOutsideTheDatabaseIsRefusedUnlessAllowed) {
  OwnRoles roles([&](const std::string& sql) {
    odbc::DataAccess data;
    data.CreateRecordset()->Open(T(sql), watch, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  });
  for (const ReachCase& c : ReachCases(roles, *server)) {
    SCOPED_TRACE(c.name);
    const std::string cs =
        PgConnectionString(c.server, c.setRole.empty() ? "" : "pqopt={options=-crole=" + c.setRole + "}");
    auto e = RaisedError([&] { odbc::Connection::Open(cs); });
    if (c.powers.empty()) {
      EXPECT_FALSE(e) << U(e->Description());
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Number(), odbc::kErrServerRole);
      const std::string m = U(e->Description());
      EXPECT_EQ(m, platform::OutsidePowersRefusal(c.powers));
      EXPECT_EQ(m.find(c.server.password), std::string::npos) << m;
    }
    odbc::ConnectOptions allowed;
    allowed.allowServerRoles = true;
    const auto conn = odbc::Connection::Open(cs, allowed);
    EXPECT_TRUE(conn->IsReadOnly());
    EXPECT_EQ(ReadAll(conn, "SELECT current_user"), (Rows{{c.current}}));
  }
}

// A warning from the statement that makes each transaction read-only is
// a failure: PostgreSQL only warns when SET TRANSACTION comes outside a
// transaction, and the query would then run read-write. A session that
// has the server send the client its debug messages makes the driver
// return a warning for that statement (the server's note that the
// transaction started), as it would for that one.
TEST_F(ReadOnlyServer, AWarningFromTheReadOnlyGuardRefusesTheConnection) {
  const std::string chatty = PgConnectionString(*server, "ConnSettings={SET client_min_messages=debug5}");
  auto e = RaisedError([&] { odbc::Connection::Open(chatty); });
  ASSERT_TRUE(e);
  const std::string m = U(e->Description());
  EXPECT_NE(m.find("The transaction could not be made read-only: [00000] DEBUG:"), std::string::npos) << m;
  EXPECT_EQ(m.find(server->password), std::string::npos) << m;
  // Past the role check, which runs in such a transaction too: open, but
  // not read-only, which pik refuses.
  odbc::ConnectOptions allowed;
  allowed.allowServerRoles = true;
  EXPECT_FALSE(odbc::Connection::Open(chatty, allowed)->IsReadOnly());
}

TEST_F(ReadOnlyServer, TwoMillionRowsAreReadOnlyUpToTheCutAndNothingIsLeftRunning) {
  constexpr std::int32_t kCut = 32767;
  constexpr char kHuge[] = "select i, 'x' || i from generate_series(1, 2000000) i";
  auto conn = odbc::Connection::Open(PgConnectionString(*server));
  const std::string pid = ReadAll(conn, "SELECT pg_backend_pid()")[0][0];
  conn->SetRowLimit(kCut);
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(T(kHuge), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  EXPECT_EQ(rs->RecordCount(), kCut);
  EXPECT_TRUE(conn->LastResultCut());
  rs->MoveFirst();
  EXPECT_EQ(rs->GetFields().Item(1).Value(), u"x1");
  // The session is idle, outside any transaction (its cursor went with
  // it), the query no longer running.
  EXPECT_EQ(ReadAll(watch, "SELECT state, backend_xmin IS NULL FROM pg_stat_activity WHERE pid = " + pid),
            (Rows{{"idle", "1"}}));
}

// ------------------------------------------------------------ parameters

class OdbcParameters : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { PIK_CONNECT_OR_SKIP(GetParam(), false, conn); }
  std::shared_ptr<odbc::Connection> conn;
};

TEST_P(OdbcParameters, NamesAreBoundAsRealParametersNeverPastedIntoTheText) {
  const std::string quoted = "O'Brien \"q\" \\ \u00E9\u4E2D\U0001F600";
  const std::string injected = "'); delete from scratch; --";
  odbc::Connection::ReadOptions read;
  read.parameters = {{":a", quoted}, {"B", injected}};
  conn->SetReadOptions(read);
  // A name used twice, one in another letter case, one in a text that is
  // no parameter.
  const std::string sql = "SELECT :a AS first, :b AS second, :A AS again, ':a' AS literal";
  EXPECT_EQ(conn->ResultColumns(T(sql)), (std::vector<rt::Text>{u"first", u"second", u"again", u"literal"}));
  EXPECT_EQ(ReadAll(conn, sql), (Rows{{quoted, injected, quoted, ":a"}}));
  // In a comparison with a column of the table.
  read.parameters = {{"code", "B2"}};
  conn->SetReadOptions(read);
  EXPECT_EQ(ReadAll(conn, "SELECT name FROM items WHERE code = :code"), (Rows{{"  Banana split  "}}));

  struct Case {
    const char* sql;
    std::vector<std::pair<std::string, std::string>> values;
    const char* error;
  } cases[] = {
      {"SELECT :a, :b", {{"a", "1"}}, "b"},
      {"SELECT :a", {{"a", "1"}, {"c", "2"}}, "c"},
      {"SELECT code FROM items WHERE code = ?", {}, "name parameters :NAME"},
      {"SELECT code FROM items WHERE code = ? AND name = :n", {{"n", "x"}}, "name parameters :NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    read.parameters = c.values;
    conn->SetReadOptions(read);
    const std::function<void()> calls[] = {[&] { conn->ResultColumns(T(c.sql)); }, [&] { ReadAll(conn, c.sql); }};
    for (const auto& call : calls) {
      auto failure = FailureOf(call);
      ASSERT_TRUE(failure);
      EXPECT_NE(failure->find(c.error), std::string::npos) << *failure;
      EXPECT_EQ(failure->find("[07002]"), std::string::npos) << *failure;  // never the driver's own count error
    }
  }
  // The row limit of SetRowLimit and the parameters live together.
  read.parameters = {{"n", "100"}};
  conn->SetReadOptions(read);
  conn->SetRowLimit(10);
  EXPECT_EQ(ReadAll(conn, "SELECT n FROM big WHERE n < :n ORDER BY n").size(), 10u);
  EXPECT_TRUE(conn->LastResultCut());
  EXPECT_EQ(conn->GetReadOptions().parameters.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, OdbcParameters, ::testing::Values(Backend::kPostgres, Backend::kSqlite),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace pik_test
