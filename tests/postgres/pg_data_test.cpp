// The libpq binding on the real test server: the texts of every type, the
// cut, parameters, messages, the refused role, and a query stopped while it
// runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/common/server_roles.h"
#include "platform/postgres/pg_data.h"
#include "tests/fixture.h"
#include "testenv/pg_roles_env.h"
#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

// Fixture that gives a test its own server lookup, connection and data access. GoogleTest builds a
// new fixture object for each test, so read options, pending cancels and lost connections do not
// carry over to the next one. Open and Read go through `conn`, so a test that assigns another
// connection to it redirects both helpers.
class PgData : public ::testing::Test {
 protected:
  // The check has to stand between the lookup and the Open, which dereferences `server`.
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
    conn = postgres::Connection::Open(TestConninfo(*server));
  }
  // Runs the text on the current `conn` with whatever read options were last set there. Errors are
  // left to propagate, which is what lets ErrorOf observe them.
  std::unique_ptr<host::Recordset> Open(const std::string& sql) {
    auto rs = data.CreateRecordset();
    rs->Open(T(sql), conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    return rs;
  }
  // Copies a whole result into rows of texts, so that a test can compare it with a literal in one
  // step. An empty result gives empty Rows: MoveFirst is still called then, and must not raise.
  Rows Read(const std::string& sql) {
    auto rs = Open(sql);
    Rows rows;
    // The count is taken once, before the walk, and bounds it. MoveFirst then sets the starting
    // record, so the loop does not depend on where counting left the position.
    const std::int32_t n = rs->RecordCount();
    rs->MoveFirst();
    for (std::int32_t r = 0; r < n; ++r, rs->MoveNext()) {
      std::vector<Cell> row;
      for (std::int32_t c = 0; c < rs->GetFields().Count(); ++c) {
        std::optional<rt::Text> v = rs->GetFields().Item(static_cast<rt::Int16>(c)).Value();
        // NULL becomes nullopt and stays distinct from an empty text, which becomes a Cell holding
        // "".
        row.push_back(v ? Cell(U(*v)) : std::nullopt);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // The error `f` raises; nullopt when it raises none.
  template <class F>
  static std::optional<postgres::Error> ErrorOf(F f) {
    // Only postgres::Error is turned into a value; an exception of another type escapes and fails
    // the test. The error is returned as a copy, so it outlives the handler.
    try {
      f();
    } catch (const postgres::Error& e) {
      return e;
    }
    return std::nullopt;
  }

  std::optional<PgServer> server;
  std::shared_ptr<postgres::Connection> conn;
  postgres::DataAccess data;
};

// Each case is read four times: alone and beside bytea columns, under both limits. The expected
// text is the same each time, so a new case must hold for the text form and the binary form alike.
TEST_F(PgData, EveryTypeReadsAsTheOdbcBindingWritesIt) {
  struct Case {
    const char* sql;
    // nullopt expects SQL NULL; "" expects an empty text.
    Cell want;
  } cases[] = {
      {"SELECT 42::int2", "42"},
      {"SELECT -7::int4", "-7"},
      {"SELECT 9223372036854775807::int8", "9223372036854775807"},
      {"SELECT 1.5::numeric(10, 3)", "1.500"},
      {"SELECT 'NaN'::numeric", "NaN"},
      {"SELECT 0.1::float8", "0.1"},
      {"SELECT 1e20::float8", "1e+20"},
      {"SELECT (1.0 / 3)::float8", "0.3333333333333333"},
      {"SELECT 'NaN'::float8", "NaN"},
      {"SELECT 'Infinity'::float8", "Inf"},
      {"SELECT '-Infinity'::float8", "-Inf"},
      {"SELECT 0.1::float4", "0.1"},
      {"SELECT 'Infinity'::float4", "Inf"},
      {"SELECT 4.9e-324::float8", "5e-324"},
      {"SELECT true", "1"},
      {"SELECT false", "0"},
      {"SELECT date '2024-01-31'", "2024-01-31"},
      {"SELECT time '10:11:12'", "10:11:12"},
      {"SELECT time '10:11:12.5'", "10:11:12.5"},
      {"SELECT timestamp '2024-01-31 10:11:12'", "2024-01-31 10:11:12"},
      {"SELECT timestamp '2024-01-31 10:11:12.25'", "2024-01-31 10:11:12.25"},
      {"SELECT '\\x0a1bff'::bytea", "X'0A1BFF'"},
      {"SELECT ''::bytea", "X''"},
      {"SELECT 'ab'::char(5)", "ab   "},
      {"SELECT '  Gr\u00FC\u00DFe \U0001F600'::text", "  Gr\u00FC\u00DFe \U0001F600"},
      {"SELECT ''::text", ""},
      {"SELECT interval '1 day 2 hours'", "1 day 02:00:00"},
      {"SELECT '{t,f}'::bool[]", "{t,f}"},
      {"SELECT 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"SELECT NULL::int4", std::nullopt},
      {"SELECT NULL::bytea", std::nullopt},
      {"SELECT NULL::bool", std::nullopt},
      {"SELECT '-32768'::int2", "-32768"},
      {"SELECT '-2147483648'::int4", "-2147483648"},
      {"SELECT '-9223372036854775808'::int8", "-9223372036854775808"},
      {"SELECT 4294967295::oid", "4294967295"},
      {"SELECT '-0'::float8", "-0"},
      {"SELECT 3.4028235e38::float4", "3.4028235e+38"},
      {"SELECT 'pg_class'::name", "pg_class"},
      {"SELECT 'ab'::varchar(5)", "ab"},
      {"SELECT NULL::text", std::nullopt},
      {"SELECT '{\"b\":1,  \"a\": [1, 2]}'::json", "{\"b\":1,  \"a\": [1, 2]}"},
      {"SELECT '{\"b\":1,  \"a\": [1, 2]}'::jsonb", "{\"a\": [1, 2], \"b\": 1}"},
      {"SELECT '00000000-0000-0000-0000-0000000000ff'::uuid", "00000000-0000-0000-0000-0000000000ff"},
  };
  // Beside a bytea the result is read in the binary form, where each of
  // these types has one: the same texts, by the one-statement cut and by
  // the cursor.
  for (const std::int32_t limit : {0, 10}) {
    // The first member is the row limit, where 0 means no cut; the second is the list of named
    // parameter values, here none.
    conn->SetReadOptions({limit, {}});
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.sql << ", limit " << limit);
      Rows rows = Read(c.sql);
      ASSERT_EQ(rows.size(), 1u);
      ASSERT_EQ(rows[0].size(), 1u);
      EXPECT_EQ(rows[0][0], c.want);
      // The case becomes a scalar subquery, as in `SELECT (SELECT 42::int2), '\x00ff'::bytea,
      // NULL::bytea`. This works only while a case gives one column and at most one row; more
      // would be a server error.
      rows = Read(std::string("SELECT (") + c.sql + "), '\\x00ff'::bytea, NULL::bytea");
      ASSERT_EQ(rows.size(), 1u);
      ASSERT_EQ(rows[0].size(), 3u);
      EXPECT_EQ(rows[0][0], c.want);
      EXPECT_EQ(rows[0][1], Cell("X'00FF'"));
      // A NULL bytea must not come back as X'', which is the text of an empty one.
      EXPECT_EQ(rows[0][2], std::nullopt);
    }
  }
}

TEST_F(PgData, TextsStayExactWhenAQueryChangesTheClientEncoding) {
  // The server then sends Latin-1 bytes; what is kept is still UTF-8, and
  // the rollback gives the next query UTF-8 again.
  const Rows rows = Read("SELECT set_config('client_encoding', 'LATIN1', false), 'caf\u00E9'::text");
  // The assertions come first because the next line indexes the row and dereferences its cell.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0][1]);
  // In Latin-1 the last letter is the single byte E9, which is not valid UTF-8 on its own; in
  // UTF-8 it is C3 A9. Bytes kept as the server sent them would therefore fail here.
  EXPECT_TRUE(rt::IsExactWtf8(*rows[0][1])) << *rows[0][1];
  EXPECT_EQ(Read("SELECT 'caf\u00E9'::text, current_setting('client_encoding')"),
            (Rows{{Cell("caf\u00E9"), Cell("UTF8")}}));
}

// One extra record is how a full result is told from a cut one. With limit 3, a query of 3 rows
// reports 3 and no cut, while one of 4 rows also reports 3 but sets the cut flag.
TEST_F(PgData, TheCutReadsOneRecordMoreThanItKeeps) {
  struct Case {
    std::int32_t limit, rows, count;
    bool cut;
  } cases[] = {{3, 3, 3, false},          {3, 4, 3, true},          {0, 5000, 5000, false},
               {1024, 1024, 1024, false}, {1024, 1025, 1024, true}, {1023, 2048, 1023, true},
               {5000, 4999, 4999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.limit << " of " << c.rows);
    conn->SetReadOptions({c.limit, {}});
    auto rs = Open("SELECT i FROM generate_series(1, " + std::to_string(c.rows) + ") i");
    EXPECT_EQ(rs->RecordCount(), c.count);
    EXPECT_EQ(conn->LastResultCut(), c.cut);
    // The last record kept is the one it should be.
    for (std::int32_t r = 1; r < c.count; ++r) rs->MoveNext();
    // The series starts at 1, so record k holds k, and count - 1 moves from the first record land
    // on the value `count`. For limit 1023 of 2048 rows that is 1023; a record lost or repeated on
    // the way would shift it.
    EXPECT_EQ(rs->GetFields().Item(0).Value(), T(std::to_string(c.count)));
  }
}

// The cut wraps the query as the server reads it: the condition after a
// -- comment that a carriage return ends still holds, and an empty
// statement before the query does not end the wrapper.
TEST_F(PgData, TheCutKeepsTheQueryAsTheServerReadsIt) {
  // The limit is above the number of rows in each query, so the wrapper is in use but drops
  // nothing. A wrong answer then comes from how the text was wrapped.
  conn->SetReadOptions({10, {}});
  // Were the carriage return not to end the comment, the first query would give 1, 2 and 3 instead
  // of 3. In the second, anything the wrapper put on the same line after `-- end` would be
  // swallowed. In the third, PostgreSQL nests block comments, so the semicolon is still inside
  // one.
  for (const char* sql : {"SELECT i FROM generate_series(1, 5) i WHERE i <= 3 -- note\r AND i >= 3",
                          " ; SELECT i FROM generate_series(3, 3) i -- end",
                          "SELECT i FROM generate_series(1, 5) i WHERE i = 3 /* /* */ ; */"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Read(sql), (Rows{{Cell("3")}}));
  }
}

TEST_F(PgData, ALongResultIsCutAndItsQueryEndsOnTheServer) {
  conn->SetReadOptions({32767, {}});
  // Asked on the connection itself, because the later look at pg_stat_activity comes from another
  // session and needs to know which backend to examine.
  const std::string pid = *Read("SELECT pg_backend_pid()::text")[0][0];
  auto rs = Open("SELECT i, 'row ' || i FROM generate_series(1, 2000000) i");
  EXPECT_EQ(rs->RecordCount(), 32767);
  EXPECT_TRUE(conn->LastResultCut());
  // Only the cursor of the query that asks is left.
  EXPECT_EQ(Read("SELECT count(*)::text FROM pg_cursors WHERE statement NOT LIKE '%pg_cursors%'"),
            (Rows{{Cell("0")}}));
  // The state "idle", as opposed to "idle in transaction", shows that the transaction has ended,
  // and a null backend_xid that no transaction id is held. Together they read "idle:true".
  EXPECT_EQ(
      AdminExec(*server,
                "SELECT state || ':' || (backend_xid IS NULL)::text FROM pg_stat_activity WHERE pid = " + pid),
      "idle:true");
}

// Values reach the server apart from the query text, so nothing in them is read as SQL. The two
// values set here stay in force for the following calls, and since an unused value is refused,
// each of those queries has to mention both.
TEST_F(PgData, ParametersAreBoundNeverPasted) {
  // Holds quotes, a semicolon, a comment start, a backslash and both placeholder forms, so pasting
  // it into the text would change the query or trigger a second replacement.
  const std::string quoted = "O'Brien \"the\" ; DROP TABLE items; -- \\ $1 :b";
  const std::string unicode = "Gr\u00FC\u00DFe \U0001F600 \u4E2D";
  conn->SetReadOptions({0, {{":a", quoted}, {"b", unicode}}});
  // Covers the name rules: a value may be given with or without its colon, `:A` finds `a`, a name
  // may occur repeatedly, and the `::` of a cast is not a parameter. The quoted text is plain
  // ASCII, so its byte size equals the server's length().
  EXPECT_EQ(Read("SELECT :a, :b::text AS b, length(:A) WHERE :b = :b"),
            (Rows{{Cell(quoted), Cell(unicode), Cell(std::to_string(quoted.size()))}}));
  EXPECT_EQ(conn->ResultColumns(u"SELECT :a AS first, :b AS second"),
            (std::vector<rt::Text>{u"first", u"second"}));
  // No item matches, so no rows are expected. That the query runs at all also shows the table is
  // still there after the DROP TABLE text was bound.
  EXPECT_EQ(Read("SELECT code FROM items WHERE code = :a OR name = :b"), Rows{});

  struct Refused {
    const char* sql;
    // The value with a NUL is built with an explicit length of 3; from the literal alone,
    // std::string would stop after "x".
    std::vector<std::pair<std::string, std::string>> values;
  } refused[] = {
      {"SELECT :a, :missing", {{"a", "1"}}},
      {"SELECT :a", {{"a", "1"}, {"unused", "2"}}},
      {"SELECT :a", {{"a", std::string("x\0y", 3)}}},
      {"SELECT ':a", {{"a", "1"}}},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.sql);
    // Setting the values raises nothing, even when they do not fit the query. The refusal comes
    // from Open, which has the text to compare them with.
    conn->SetReadOptions({0, r.values});
    auto e = ErrorOf([&] { Open(r.sql); });
    ASSERT_TRUE(e);
    // The argument error number, not the server one, marks these as faults in the parameters or
    // their placement.
    EXPECT_EQ(e->Number(), postgres::kErrArguments);
    EXPECT_FALSE(U(e->Description()).empty());
  }
}

TEST_F(PgData, ColumnsAreFoundWithoutRunningTheQuery) {
  // Names are those of the result, so an alias replaces the column's own name.
  EXPECT_EQ(conn->ResultColumns(u"SELECT code, name AS label FROM items"),
            (std::vector<rt::Text>{u"code", u"label"}));
  // It would fail on its first row.
  EXPECT_EQ(conn->ResultColumns(u"SELECT 1 / (n - n) AS x FROM big"), (std::vector<rt::Text>{u"x"}));
  EXPECT_TRUE(ErrorOf([&] { conn->ResultColumns(u"SELECT * FROM nope"); }));
  // The table exists, unlike the one above; this text is refused because it is not a query that
  // gives rows.
  EXPECT_TRUE(ErrorOf([&] { conn->ResultColumns(u"DELETE FROM scratch"); }));
}

// The cases share one connection, so each also depends on the failure before it having been
// cleaned up. A text that does not start as a query gets the explanatory words before the server's
// message, while a syntax error further inside, as in `FROM FROM`, keeps the message alone.
TEST_F(PgData, ServerErrorsAreOneLineWithTheirState) {
  struct Case {
    const char* sql;
    const char* state;
    std::string description;  // whole, or its start when it ends with "..."
  } cases[] = {
      {"SELECT * FROM nope", "42P01", "42P01: relation \"nope\" does not exist"},
      {"SELECT 1 / 0", "22012", "22012: division by zero"},
      {"SELEKT 1", "42601",
       "42601: only a query that gives rows can be read (SELECT, VALUES, TABLE): syntax error at or near "
       "\"SELEKT\""},
      {"SELECT 1; SELECT 2", "42601", "42601: cannot insert multiple commands into a prepared statement"},
      {"  DELETE FROM scratch", "42601",
       "42601: only a query that gives rows can be read (SELECT, VALUES, TABLE): syntax error at or near "
       "\"DELETE\""},
      {"SELECT 1 FROM FROM", "42601", "42601: syntax error at or near \"FROM\""},
      {"SELECT 'a\nb'::int", "22P02", "22P02: invalid input syntax for type integer: \"a b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto e = ErrorOf([&] { Open(c.sql); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->SqlState(), c.state);
    EXPECT_EQ(e->Number(), postgres::kErrServer);
    // The line break inside the value 'a\nb' must arrive as a space, giving "a b", so that the
    // description stays on one line.
    EXPECT_EQ(U(e->Description()), c.description);
    EXPECT_TRUE(conn->IsOpen());
  }
}

TEST_F(PgData, ConnectionFailuresAreOneLineWithoutThePassword) {
  const PgServer& s = *server;
  // The space matters: unquoted in a connection text, it ends the password after "Sekr3t-p@ss" and
  // makes "w0rd" look like the next keyword, which libpq may then name in its complaint.
  const std::string secret = "Sekr3t-p@ss w0rd";
  // The same kind of password in URI form, where %40 stands for the @ that would otherwise end the
  // user part.
  const std::string uriSecret = "Sekr3t%40pass";
  struct Case {
    const char* name;
    std::string conninfo;
    std::string said;  // a piece of the message
  } cases[] = {
      {"wrong password", PgConninfo(s, s.user, secret), "password authentication failed"},
      {"wrong password in a URI",
       "postgresql://" + s.user + ":" + uriSecret + "@" + s.host + ":" + s.port + "/" + s.database,
       "password authentication failed"},
      {"an unreadable text", "host=" + s.host + " password=" + secret + " junk", "connection info string"},
      {"an unreadable URI",
       "postgresql://" + s.user + ":" + uriSecret + "@" + s.host + ":" + s.port + "/" + s.database + "?nonsense=1",
       "invalid URI query parameter"},
      {"no such user", PgConninfo(s, "nobody", secret), "nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = ErrorOf([&] { postgres::Connection::Open(c.conninfo); });
    ASSERT_TRUE(e);
    const std::string d = U(e->Description());
    EXPECT_EQ(e->Number(), postgres::kErrConnection);
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(d.rfind("08001: ", 0), 0u) << d;
    EXPECT_NE(d.find(c.said), std::string::npos) << d;
    EXPECT_EQ(d.find('\n'), std::string::npos) << d;
    // The two halves are searched for separately, since a message could repeat just a piece of the
    // password and a search for the whole would miss it.
    for (const std::string& piece : {std::string("Sekr3t"), std::string("w0rd")})
      EXPECT_EQ(d.find(piece), std::string::npos) << d;
  }
}

// Refused unless allowed, naming the powers within the login's reach; let
// through, its current role as the case has it.
TEST_F(PgData, ALoginThatCanReachPowersOutsideTheDatabaseIsRefusedUnlessAllowed) {
  // The roles are created through the admin connection, so the test cannot run without one.
  ASSERT_FALSE(server->admin.empty());
  OwnRoles roles([&](const std::string& sql) { AdminExec(*server, sql); });
  for (const ReachCase& c : ReachCases(roles, *server)) {
    SCOPED_TRACE(c.name);
    std::string conninfo = PgConninfo(c.server, c.server.user, c.server.password);
    // `-c role=` is applied as the session starts, so current_user can already differ from the
    // login when the connection is opened.
    if (!c.setRole.empty()) conninfo += " options='-c role=" + c.setRole + "'";
    auto e = ErrorOf([&] { postgres::Connection::Open(conninfo); });
    // An empty list of powers means the login must be accepted even without the option.
    if (c.powers.empty()) {
      EXPECT_FALSE(e) << U(e->Description());
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Number(), postgres::kErrConnection);
      EXPECT_EQ(U(e->Description()), platform::OutsidePowersRefusal(c.powers));
    }
    postgres::ConnectOptions allowed;
    allowed.allowServerRoles = true;
    // With the option set, every case must open, including those just refused. Assigning to `conn`
    // makes the Read below use this session.
    conn = postgres::Connection::Open(conninfo, allowed);
    EXPECT_EQ(Read("SELECT current_user"), (Rows{{Cell(c.current)}}));
  }
}

// A connection of its own name, for a test that waits until it sleeps.
constexpr char kSleeper[] = "pik-sleeper-test";

// Waits, with the superuser's eyes, until that connection sleeps.
bool WaitForSleeping(const PgServer& s, const std::string& suffix = "") {
  // Shorter than the sleeps the tests start, which last over 60 seconds. If the wait gives up,
  // nobody interrupts the sleep, the query ends normally, and the test fails on the missing error
  // instead of hanging.
  constexpr auto kPatience = std::chrono::seconds(20);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    // The wait event shows that the backend is inside pg_sleep, not merely connected. The name is
    // compared whole, so a suffix keeps one test from taking another's session for its own.
    if (AdminExec(s, std::string("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND "
                                 "application_name = '") +
                         kSleeper + suffix + "'") != "0")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(PgData, CancelStopsTheRunningQueryAndTheConnectionGoesOn) {
  // Reopened under the name the wait looks for, and before the thread starts, because that thread
  // uses `conn` too.
  conn = postgres::Connection::Open(TestConninfo(*server) + " application_name=" + kSleeper);
  // Open blocks this thread until the query ends, so the cancel has to come from another one.
  std::thread canceller([&] {
    if (WaitForSleeping(*server)) conn->Cancel();
  });
  auto e = ErrorOf([&] { Open("SELECT pg_sleep(60.5)"); });
  // Joined before any assertion: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable would terminate the program.
  canceller.join();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->SqlState(), postgres::kStateCancelled);
  EXPECT_EQ(U(e->Description()), "57014: canceling statement due to user request");
  EXPECT_EQ(Read("SELECT 1"), (Rows{{Cell("1")}}));
  // With nothing running, the next query is the one stopped, before it
  // reaches the server, and only that one; or none, once cleared.
  conn->Cancel();
  // The cancel was left pending, so this must fail at once instead of sleeping. The read after it
  // shows that the pending cancel was used up.
  auto early = ErrorOf([&] { Open("SELECT pg_sleep(60.25)"); });
  ASSERT_TRUE(early);
  EXPECT_EQ(early->SqlState(), postgres::kStateCancelled);
  EXPECT_EQ(Read("SELECT 1"), (Rows{{Cell("1")}}));
  conn->Cancel();
  conn->ClearCancel();
  EXPECT_EQ(Read("SELECT 1"), (Rows{{Cell("1")}}));
}

TEST_F(PgData, AbandonEndsABlockedReadAndTheConnection) {
  conn = postgres::Connection::Open(TestConninfo(*server) + " application_name=" + kSleeper + "-2");
  std::thread abandoner([&] {
    // Unlike Cancel, this gives up the connection as well: the blocked read ends with the
    // connection-lost state, and later opens fail with the connection error.
    if (WaitForSleeping(*server, "-2")) conn->Abandon();
  });
  auto e = ErrorOf([&] { Open("SELECT pg_sleep(61.5)"); });
  abandoner.join();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->SqlState(), postgres::kStateConnectionLost);
  EXPECT_FALSE(conn->IsOpen());
  auto closed = ErrorOf([&] { Open("SELECT 1"); });
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->Number(), postgres::kErrConnection);
  // The server ends the abandoned query on its own.
  AdminExec(*server,
            std::string("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '") +
                kSleeper + "-2'");
}

TEST_F(PgData, AFailureAfterTheFirstBlockLeavesTheFieldsAndFailsTheReading) {
  // The division fails at n = 20000, and the ordering puts the smaller values first. The first
  // block therefore arrives intact, and Open succeeds with its fields known before the failure is
  // met.
  auto rs = Open("SELECT n, 10 / (n - 20000) AS q FROM big ORDER BY n");
  EXPECT_EQ(rs->GetFields().Count(), 2);
  EXPECT_EQ(rs->GetFields().Item(1).Name(), u"q");
  // No record can be had: the read's failure is what every call gets.
  auto failed = ErrorOf([&] { rs->CurrentRecord(); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->SqlState(), "22012");
  // Asked a second time through another call, to show that the failure is kept and not reported
  // once and forgotten.
  auto e = ErrorOf([&] { rs->RecordCount(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->SqlState(), "22012");
  EXPECT_EQ(Read("SELECT 2"), (Rows{{Cell("2")}}));
}

TEST_F(PgData, TheDefaultsAndTheEnvironmentReachLibpq) {
  // Libpq's own variables, as psql reads them; the password from a file
  // of the server's (PGPASSFILE would do as well).
  struct Env {
    const char* name;
    std::string value;
  } env[] = {{"PGHOST", server->host},
             {"PGPORT", server->port},
             {"PGDATABASE", server->database},
             {"PGUSER", server->user},
             {"PGPASSWORD", server->password}};
  // The variables belong to the whole process, so they are removed again as soon as both
  // connections are open and before anything is checked.
  for (const Env& e : env) setenv(e.name, e.value.c_str(), 1);
  auto viaDefaults = postgres::Connection::Open("");
  // A text that is only a database name is accepted too; host, port, user and password then still
  // come from the environment.
  auto viaName = postgres::Connection::Open(server->database);
  for (const Env& e : env) unsetenv(e.name);
  for (auto& c : {viaDefaults, viaName}) {
    postgres::DataAccess d;
    auto rs = d.CreateRecordset();
    rs->Open(u"SELECT current_user, current_setting('application_name'), current_setting('DateStyle')", c,
             host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
    EXPECT_EQ(rs->GetFields().Item(0).Value(), T(server->user));
    // The application name used when the connection text gives none; one that is given wins, as
    // the next test shows.
    EXPECT_EQ(rs->GetFields().Item(1).Value(), u"pik");
    EXPECT_EQ(rs->GetFields().Item(2).Value(), u"ISO, MDY");
  }
}

TEST_F(PgData, TheConnectionTextCannotTakeTheEncodingOrAReplicationSession) {
  // Both settings are given in the same way, but only one may take effect: the encoding stays UTF8
  // because kept texts rely on it, while the application name is the caller's to choose.
  auto c = postgres::Connection::Open(TestConninfo(*server) + " client_encoding=LATIN1 application_name=mine");
  postgres::DataAccess d;
  auto rs = d.CreateRecordset();
  rs->Open(u"SELECT current_setting('client_encoding'), current_setting('application_name')", c,
           host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  EXPECT_EQ(rs->GetFields().Item(0).Value(), u"UTF8");
  EXPECT_EQ(rs->GetFields().Item(1).Value(), u"mine");
  // An ordinary session, not a replication one (which takes no cursor).
  auto plain = postgres::Connection::Open(TestConninfo(*server) + " replication=database");
  auto one = d.CreateRecordset();
  one->Open(u"SELECT 1", plain, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  EXPECT_EQ(one->GetFields().Item(0).Value(), u"1");
}

}  // namespace
}  // namespace pik_test
