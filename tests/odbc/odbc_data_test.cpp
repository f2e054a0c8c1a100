// The ODBC binding's recordset on a real PostgreSQL server and on SQLite
// through its ODBC driver: value texts, the client-side cursor, long
// values, failures and their messages, read-only connections, cancelling.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "platform/odbc/connection_string.h"
#include "platform/odbc/driver_notes.h"
#include "tests/error_of.h"
#include "tests/odbc/odbc_backends.h"

namespace pik_test {
namespace {

// Opens `sql` on any connection, not just the fixture's, with a client-side cursor, so that
// records can be counted and revisited. The `DataAccess` is local and gone on return: the
// recordset has to work without it. Whatever `Open` throws reaches the caller, who then gets no
// recordset.
std::unique_ptr<host::Recordset> OpenOn(const std::shared_ptr<odbc::Connection>& c, const rt::Text& sql) {
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->SetCursorLocation(host::kUseClient);
  rs->Open(sql, c, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  return rs;
}

// Gives a copy of the error, so that its state, number and description can be checked after the
// handler has ended. An empty result means `f` ran to its end; an exception of another type is not
// caught here and fails the test.
std::optional<odbc::Error> OdbcErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const odbc::Error& e) {
    return e;
  }
  return std::nullopt;
}

// Each case gets a connection of its own from `SetUp`, read-only by default, so a row limit or a
// pending cancel set by one case cannot reach the next. The tables behind the connection are
// shared, however.
class OdbcData : public ::testing::TestWithParam<Backend> {
 protected:
  // The macro leaves the enclosing function by a fatal failure or a skip, so it can only stand in
  // a function returning void. After either, googletest does not run the test body, which may
  // therefore count on `conn` being set.
  void SetUp() override { PIK_CONNECT_OR_SKIP(GetParam(), false, conn); }
  std::unique_ptr<host::Recordset> Open(const rt::Text& sql) { return OpenOn(conn, sql); }
  bool Postgres() const { return GetParam() == Backend::kPostgres; }
  std::shared_ptr<odbc::Connection> conn;
};

// `expr` is what follows SELECT. An empty `text` stands for a null, which is a different
// expectation from the empty string u"".
struct TypeCase {
  const char* expr;
  std::optional<const char16_t*> text;
};

TEST_P(OdbcData, EveryTypeBecomesItsText) {
  // PostgreSQL: one column of each type the driver reports.
  static const TypeCase kPostgres[] = {
      {"42::int2", u"42"},
      {"-7::int4", u"-7"},
      {"9223372036854775807::int8", u"9223372036854775807"},
      {"1.5::numeric(10, 3)", u"1.500"},
      {"123456789012345678901234567890.123456789::numeric", u"123456789012345678901234567890.123456789"},
      {"0.1::float4", u"0.1"},
      {"0.1::float8", u"0.1"},
      {"1e20::float8", u"1e+20"},
      {"(1.0 / 3)::float8", u"0.3333333333333333"},
      {"'NaN'::float8", u"NaN"},
      {"'-Infinity'::float8", u"-Inf"},
      {"true", u"1"},
      {"false", u"0"},
      {"date '2024-01-31'", u"2024-01-31"},
      {"time '10:11:12'", u"10:11:12"},
      {"time '10:11:12.5'", u"10:11:12.5"},
      {"timestamp '2024-01-31 10:11:12'", u"2024-01-31 10:11:12"},
      {"timestamp '2024-01-31 10:11:12.25'", u"2024-01-31 10:11:12.25"},
      {"'\\x0a1bff'::bytea", u"X'0A1BFF'"},
      {"''::bytea", u"X''"},
      {"'  padded  '::varchar(20)", u"  padded  "},
      {"'p'::char(4)", u"p   "},
      {"'Gr\u00FC\u00DFe \U0001F600'::text", u"Gr\u00FC\u00DFe \U0001F600"},
      {"''::text", u""},
      {"interval '1 day 2 hours'", u"1 day 02:00:00"},
      {"'0a1bff00-0000-4000-8000-000000000001'::uuid", u"0A1BFF00-0000-4000-8000-000000000001"},
      {"null::int", std::nullopt},
      {"null::text", std::nullopt},
      {"null::bytea", std::nullopt},
      {"null::float8", std::nullopt},
  };
  // SQLite: the values of every storage class in declared columns, as the
  // direct binding shows them.
  static const TypeCase kSqlite[] = {
      {"i FROM typed WHERE k = 1", u"42"},
      {"i FROM typed WHERE k = 2", u"-7"},
      {"i FROM typed WHERE k = 3", u"9223372036854775807"},
      {"r FROM typed WHERE k = 1", u"0.1"},
      {"r FROM typed WHERE k = 2", u"1e+20"},
      // The driver reads reals through a text of 15 significant digits.
      {"r FROM typed WHERE k = 3", u"0.333333333333333"},
      {"r FROM typed WHERE k = 4", u"3"},
      {"r FROM typed WHERE k = 5", u"2.25"},
      {"t FROM typed WHERE k = 1", u"  padded  "},
      {"t FROM typed WHERE k = 2", u""},
      {"t FROM typed WHERE k = 3", u"Gr\u00FC\u00DFe \U0001F600"},
      {"b FROM typed WHERE k = 1", u"X'0A1BFF'"},
      {"b FROM typed WHERE k = 2", u"X''"},
      {"b FROM typed WHERE k = 3", std::nullopt},
      {"i FROM typed WHERE k = 4", std::nullopt},
      {"t FROM typed WHERE k = 4", std::nullopt},
  };
  // The two arrays differ in length and so in type, which the conditional operator could not join;
  // both become vectors first. The const reference keeps the resulting temporary alive for the
  // loop.
  const auto& cases = Postgres() ? std::vector<TypeCase>(std::begin(kPostgres), std::end(kPostgres))
                                 : std::vector<TypeCase>(std::begin(kSqlite), std::end(kSqlite));
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.expr);
    // For PostgreSQL "42::int2" becomes "SELECT 42::int2 AS v". The SQLite expressions bring their
    // own FROM and WHERE, so an alias appended there would land behind the condition and break the
    // statement.
    auto rs = Open(T(std::string("SELECT ") + c.expr + (Postgres() ? " AS v" : "")));
    ASSERT_EQ(rs->RecordCount(), 1);
    if (Postgres()) {
      EXPECT_EQ(rs->GetFields().Item(0).Name(), u"v");
    }
    // Stays empty when a null is expected, so the comparison tells a null from an empty text:
    // ''::text has to give u"", null::text no value at all.
    std::optional<rt::Text> want;
    if (c.text) want = *c.text;
    EXPECT_EQ(rs->GetFields().Item(0).Value(), want);
  }
}

TEST_P(OdbcData, ClientCursorCountsExactlyBeforeTheFirstRecordAndMovesFirstAgain) {
  auto rs = Open(u"SELECT code, grp FROM items ORDER BY code");
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->GetFields().Count(), 2);
  // The field is fetched once and kept across the moves below: it has to read the record the
  // cursor is on at the time of the call, B2 after one move and A1 again after `MoveFirst`.
  host::Field& code = rs->GetFields().Item(0);
  rs->MoveNext();
  EXPECT_EQ(code.Value(), u"B2");
  EXPECT_EQ(rs->GetFields().Item(1).Value(), std::nullopt);
  rs->MoveNext();
  rs->MoveFirst();
  EXPECT_EQ(code.Value(), u"A1");
  // From A1 these moves reach B2, then C3, then the place after the last record. The third one is
  // still allowed; only reading there, or moving once more, raises the error.
  rs->MoveNext(), rs->MoveNext(), rs->MoveNext();  // past the last record
  EXPECT_EQ(ErrorOf([&] { code.Value(); }), odbc::kErrBofEof);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), odbc::kErrBofEof);
  // The indexes start at 0, so with two columns 2 is the first one out of range. The answer is
  // "not found" although there is no current record either.
  EXPECT_EQ(ErrorOf([&] { rs->GetFields().Item(2); }), odbc::kErrNotFound);
  rs->Close();
  EXPECT_EQ(ErrorOf([&] { rs->RecordCount(); }), odbc::kErrClosed);

  // Many block fetches, every record in order.
  rs = Open(u"SELECT n, c0 FROM big ORDER BY n");
  // The table holds n from 0 to 32768, one record more than a signed 16-bit counter can reach, so
  // a count kept in such a type would show here.
  ASSERT_EQ(rs->RecordCount(), 32769);
  rt::Text text;
  // The last increment moves from the final record to the place after it, which is permitted. The
  // first wrong record ends the test, so that one shift in the order does not report thousands of
  // failures.
  for (int i = 0; i < 32769; ++i, rs->MoveNext()) {
    rs->GetFields().Item(1).ReadValue(text);
    if (text != T("a" + std::to_string(i))) FAIL() << "record " << i << " reads " << U(text);
  }
}

TEST_P(OdbcData, LongValuesAndValuesLongerThanTheirColumnsArriveWhole) {
  // Wider than any bound buffer and than one piece, with characters of two
  // UTF-16 units across the piece boundaries.
  std::string longText;
  // Each round adds 7 bytes of UTF-8 or 4 UTF-16 units, so the whole is 21000 bytes or 12000
  // units. A piece that ends inside a character must be joined with the next one before it is
  // converted.
  for (int i = 0; i < 3000; ++i) longText += "x\U0001F600\u00E9";
  const std::string hex(20000, 'a');
  std::string sql;
  if (Postgres()) {
    sql =
        "SELECT repeat('x\U0001F600\u00E9', 3000) AS t, decode(repeat('a', 20000), 'hex') AS b,"
        " 'abcdefghij'::varchar(10) AS v";
  } else {
    // SQLite keeps what it is given: a varchar(4) column can hold ten characters.
    auto db = sqlite::Connection::OpenFile(SqliteTestFile(), false);
    // The file is shared by the whole process, so the table may already be there with its rows
    // when the test is repeated; creating it only if needed and emptying it first keeps the
    // content the same.
    db->Execute(
        "CREATE TABLE IF NOT EXISTS narrow (v varchar(4));"
        "DELETE FROM narrow; INSERT INTO narrow VALUES ('abcdefghij'), ('ab');");
    // hex(zeroblob(3000)) is 3000 times "00", and replacing each pair gives the same text as
    // PostgreSQL's repeat. The descending order puts 'abcdefghij' before 'ab', so the first record
    // is the one longer than its column's declared width.
    sql = "SELECT replace(hex(zeroblob(3000)), '00', 'x\U0001F600\u00E9') AS t, x'" + hex +
          "' AS b, v FROM narrow ORDER BY v DESC";
  }
  auto rs = Open(T(sql));
  EXPECT_EQ(rs->GetFields().Item(0).Value(), T(longText));
  // The 20000 digits are 10000 bytes of value AA; the text form writes them in upper case between
  // X' and ', whatever case the statement used.
  std::string blob = "X'" + std::string(20000, 'A') + "'";
  EXPECT_EQ(rs->GetFields().Item(1).Value(), T(blob));
  EXPECT_EQ(rs->GetFields().Item(2).Value(), u"abcdefghij");
}

TEST_P(OdbcData, OpenFailsOnARejectedQueryWithTheDriversStateAndMessage) {
  auto e = OdbcErrorOf([&] { Open(u"SELEKT 1"); });
  ASSERT_TRUE(e);
  if (Postgres()) {
    EXPECT_EQ(e->SqlState(), "42601");
    EXPECT_NE(U(e->Description()).find("syntax error"), std::string::npos) << U(e->Description());
    EXPECT_NE(U(e->Description()).find("[" + e->SqlState() + "]"), std::string::npos);
  } else {
    // The SQLite driver takes any text at prepare time, and a text that
    // gives no rows is not run on a read-only connection.
    EXPECT_EQ(e->Number(), odbc::kErrArguments);
    EXPECT_NE(U(e->Description()).find("gives no rows"), std::string::npos) << U(e->Description());
  }

  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  EXPECT_EQ(ErrorOf([&] { rs->Open(u"SELECT 1", nullptr, 0, 1, 1); }), odbc::kErrConnection);
  // A connection of another binding is a wrong argument, whereas no connection and a closed one
  // both give the connection error. The recordset has to find out the actual type before it uses
  // the connection.
  struct Other : host::Connection {};
  EXPECT_EQ(ErrorOf([&] { rs->Open(u"SELECT 1", std::make_shared<Other>(), 0, 1, 1); }), odbc::kErrArguments);
  auto closed = odbc::Connection::Open(*BackendConnectionString(GetParam()));
  closed->Close();
  EXPECT_EQ(ErrorOf([&] { rs->Open(u"SELECT 1", closed, 0, 1, 1); }), odbc::kErrConnection);
  // The connection still works after every refusal.
  EXPECT_EQ(Open(u"SELECT code FROM items")->RecordCount(), 3);
}

TEST_P(OdbcData, ACommandWithoutResultSetRunsOnlyOnAWritableConnectionAndLeavesTheRecordsetClosed) {
  const char16_t* command = Postgres() ? u"SET application_name TO 'pik test'" : u"PRAGMA cache_size = 100";
  // `conn` is read-only, so the command is turned down because it yields no columns. The same text
  // then runs on the writable connection below, which shows that the command itself is valid.
  auto e = OdbcErrorOf([&] { Open(command); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Number(), odbc::kErrArguments);
  EXPECT_NE(U(e->Description()).find("gives no rows"), std::string::npos) << U(e->Description());
  if (Postgres()) {
    // Refused before it ran: the setting is not made.
    EXPECT_NE(Open(u"SELECT current_setting('application_name')")->GetFields().Item(0).Value(), u"pik test");
  }

  odbc::ConnectOptions writable;
  writable.readOnly = false;
  auto rw = odbc::Connection::Open(*BackendConnectionString(GetParam()), writable);
  odbc::DataAccess data;
  auto rs = data.CreateRecordset();
  rs->Open(command, rw, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  // `Open` came back without an error, yet there is no result to look at: a caller has to expect
  // the closed error from the recordset after a successful command.
  EXPECT_EQ(ErrorOf([&] { rs->GetFields(); }), odbc::kErrClosed);
  EXPECT_EQ(ErrorOf([&] { rs->RecordCount(); }), odbc::kErrClosed);
}

TEST_P(OdbcData, AFailureWhileReadingRowsKeepsNoRecordAndFailsEveryRead) {
  std::shared_ptr<odbc::Connection> streaming;
  PIK_CONNECT_OR_SKIP(GetParam(), true, streaming);
  // Only the row with n = 250 fails. With PostgreSQL sending 100 rows at a time it lies in the
  // third batch, so the query is accepted and its first rows arrive before the error. In SQLite
  // abs of the smallest 64-bit integer overflows, as its positive counterpart does not exist.
  const char16_t* sql = Postgres() ? u"SELECT n, 10 / (n - 250) AS q FROM big WHERE n < 1000 ORDER BY n"
                                   : u"SELECT n, CASE WHEN n = 250 THEN abs(-9223372036854775807 - 1) END AS q"
                                     u" FROM big WHERE n < 1000 ORDER BY n";
  std::unique_ptr<host::Recordset> rs;
  auto opened = OdbcErrorOf([&] { rs = OpenOn(streaming, sql); });
  if (!Postgres()) {
    // The SQLite driver, in a transaction, reads every row while the query
    // runs: the failure comes with the open.
    ASSERT_TRUE(opened);
    EXPECT_NE(U(opened->Description()).find("integer overflow"), std::string::npos) << U(opened->Description());
    EXPECT_EQ(OpenOn(streaming, u"SELECT code FROM items")->RecordCount(), 3);
    return;
  }
  ASSERT_FALSE(opened) << U(opened->Description());  // the query itself was accepted
  EXPECT_EQ(rs->GetFields().Count(), 2);
  EXPECT_EQ(rs->GetFields().Item(1).Name(), u"q");
  // Counting needs every row, so this call is the one that runs into the failing row. Name and
  // number of the columns were known before and could be read without an error.
  auto e = OdbcErrorOf([&] { rs->RecordCount(); });
  ASSERT_TRUE(e);
  EXPECT_NE(U(e->Description()).find(Postgres() ? "division by zero" : "integer overflow"), std::string::npos)
      << U(e->Description());
  if (Postgres()) {
    EXPECT_EQ(e->SqlState(), "22012");
  }
  EXPECT_TRUE(OdbcErrorOf([&] { rs->MoveFirst(); }));
  // Even the first record, which the server delivered without trouble, is not to be had any more:
  // a partly read result must not pass for a complete one.
  EXPECT_TRUE(OdbcErrorOf([&] { rs->GetFields().Item(0).Value(); }));
  // The connection is still usable.
  EXPECT_EQ(OpenOn(streaming, u"SELECT code FROM items")->RecordCount(), 3);
}

// ------------------------------------------------------------ connections

TEST(OdbcConnection, ConnectionFailuresCarryTheDriversMessageAndNeverThePassword) {
  // A port on 127.0.0.1 that is bound and not listening refuses connections.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address was bound with port 0, so the system picks a free port and `getsockname` reads
  // back which. Without a call to `listen`, a connection attempt to it is refused.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string closedPort = std::to_string(ntohs(addr.sin_port));
  // The password contains ; } and =, which have a meaning in a connection string, so it must be
  // quoted to arrive whole. The checks search for the part before the semicolon, so that a
  // password masked only from there on is noticed too.
  const std::string secret = "Sekr3t;pw}with=odd";

  struct Case {
    std::string name, connectionString, expectState, expectText;
  };
  // "onnection refused" leaves out the first letter to match either case, and an empty
  // `expectText` is found in any message, so for the unknown data source only the state counts.
  std::vector<Case> cases = {
      {"unreachable server",
       std::string("Driver={") + kPgDriver + "};Server=127.0.0.1;Port=" + closedPort +
           ";Database=x;Uid=someone;Pwd=" + odbc::QuoteValue(secret),
       "08001", "onnection refused"},
      {"unknown data source", "DSN=pik-no-such-dsn;Uid=someone;Pwd=" + odbc::QuoteValue(secret), "IM002", ""},
  };
  if (auto server = TestServer()) {
    PgServer wrong = *server;
    wrong.password = secret;
    cases.push_back({"wrong password", PgConnectionString(wrong), "08001", "password authentication failed"});
  } else if (ServerRequired()) {
    FAIL() << kNoServer;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = OdbcErrorOf([&] { odbc::Connection::Open(c.connectionString); });
    ASSERT_TRUE(e);
    // The description and `what()` are separate texts, and each is searched for the password. The
    // messages are printed on a failure only as the driver gave them after masking.
    const std::string m = U(e->Description());
    EXPECT_EQ(e->SqlState(), c.expectState) << m;
    EXPECT_NE(m.find(c.expectText), std::string::npos) << m;
    EXPECT_EQ(m.find("Sekr3t"), std::string::npos) << m;
    EXPECT_EQ(std::string(e->what()).find("Sekr3t"), std::string::npos);
  }
  // Held until all cases are done, since the port stays reserved only while the socket is open;
  // otherwise another process could take it and answer.
  close(s);
}

TEST_P(OdbcData, ReadOnlyConnectionRefusesWrites) {
  // Neither driver honours the access mode; the session is made read-only.
  EXPECT_TRUE(conn->IsReadOnly());
  if (!Postgres()) {
    // The table has to exist before the insert is tried. Without it the insert would fail for the
    // missing table, and the check would pass even on a connection that allows writing.
    auto db = sqlite::Connection::OpenFile(SqliteTestFile(), false);
    db->Execute("CREATE TABLE IF NOT EXISTS scratch (x integer)");
  }
  EXPECT_TRUE(OdbcErrorOf([&] { Open(u"INSERT INTO scratch VALUES (1)"); }));
  odbc::ConnectOptions writable;
  writable.readOnly = false;
  auto rw = odbc::Connection::Open(*BackendConnectionString(GetParam()), writable);
  EXPECT_FALSE(rw->IsReadOnly());
  // The counterpart of the refusal above: the same statement goes through on a writable
  // connection, so what stopped it was the read-only session and not the statement.
  EXPECT_FALSE(OdbcErrorOf([&] { OpenOn(rw, u"INSERT INTO scratch VALUES (1)"); }));
}

TEST_P(OdbcData, ARowLimitStopsTheReadingAndTellsWhetherRecordsWereLeft) {
  // The table has 32769 rows. A limit of 32768 leaves one behind and counts as cut; a limit of
  // exactly 32769 does not, so reaching the limit is not enough to report a cut. Zero means no
  // limit.
  struct Case {
    std::int32_t limit, count;
    bool cut;
  } cases[] = {
      {100, 100, true}, {32768, 32768, true}, {32769, 32769, false}, {40000, 32769, false}, {0, 32769, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // The limit belongs to the connection and applies to the recordsets opened after it, so it is
    // set before each `Open`; whether the result was cut is then asked of the connection, not of
    // the recordset.
    conn->SetRowLimit(c.limit);
    auto rs = Open(u"SELECT c0 FROM big ORDER BY n");
    EXPECT_EQ(rs->RecordCount(), c.count);
    EXPECT_EQ(conn->LastResultCut(), c.cut);
    rs->MoveFirst();
    EXPECT_EQ(rs->GetFields().Item(0).Value(), u"a0");
  }
}

TEST_P(OdbcData, ResultColumnsComeFromPreparingWithoutRunning) {
  EXPECT_EQ(conn->ResultColumns(u"SELECT code, name AS label FROM items"),
            (std::vector<rt::Text>{u"code", u"label"}));
  // A statement without a result set gives an empty list and no error, even on this read-only
  // connection, because it is only prepared.
  EXPECT_TRUE(conn->ResultColumns(u"DELETE FROM scratch").empty());
  if (Postgres()) {
    auto e = OdbcErrorOf([&] { conn->ResultColumns(u"SELEKT 1"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->SqlState(), "42601");
    // The server's message, without the driver's note that no query ran.
    EXPECT_EQ(U(e->Description()), "[42601] ERROR: syntax error at or near \"SELEKT\"");
  } else {
    // The SQLite driver takes any text at prepare time: no columns, no error.
    std::vector<rt::Text> names;
    EXPECT_FALSE(OdbcErrorOf([&] { names = conn->ResultColumns(u"SELEKT 1"); }));
    EXPECT_TRUE(names.empty());
  }
}

// The generator makes the backend the last part of the test's name, such as
// Backends/OdbcData.ReadOnlyConnectionRefusesWrites/Postgres, so that one backend can be picked
// with a filter. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, OdbcData, ::testing::Values(Backend::kPostgres, Backend::kSqlite),
                         [](const auto& info) { return BackendName(info.param); });

TEST(OdbcConnection, CancelStopsTheRunningQueryOnTheServer) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  auto c = odbc::Connection::Open(PgConnectionString(*server));
  // A second connection is needed, since `c` is busy with its own statement for as long as the
  // watcher has to look.
  auto watch = odbc::Connection::Open(PgConnectionString(*server));
  const auto start = std::chrono::steady_clock::now();
  // Cancelled once the server runs it, not after a guess at how long that
  // takes.
  std::thread watcher([&] {
    constexpr auto kPoll = std::chrono::milliseconds(20);
    constexpr auto kBound = std::chrono::seconds(20);
    auto running = [&] {
      // The watcher's own query contains the text it searches for, so its process is excluded by
      // pid; otherwise the count would never be 0 and the cancel would come too early.
      auto rs = OpenOn(watch,
                       u"SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                       u" AND pid <> pg_backend_pid() AND position('pg_sleep(60)' in query) > 0");
      return rs->GetFields().Item(0).Value() != u"0";
    };
    while (!running() && std::chrono::steady_clock::now() - start < kBound) std::this_thread::sleep_for(kPoll);
    c->Cancel();
  });
  auto e = OdbcErrorOf([&] { OpenOn(c, u"SELECT pg_sleep(60)"); });
  // Joined before the first ASSERT, because that one returns from the test on failure, and
  // destroying a thread that is still joinable ends the whole process.
  watcher.join();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->SqlState(), "57014") << U(e->Description());  // canceled on the server's side
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(OpenOn(c, u"SELECT code FROM items")->RecordCount(), 3);
  // With nothing running, the next statement is the one stopped, before it
  // runs, and only that one; or none, once the request is cleared.
  c->Cancel();
  auto early = OdbcErrorOf([&] { OpenOn(c, u"SELECT code FROM items"); });
  ASSERT_TRUE(early);
  // The state tells the two cancels apart: 57014 is the server's answer for a statement it was
  // running, HY008 the one for a statement stopped before it ran.
  EXPECT_EQ(early->SqlState(), "HY008") << U(early->Description());
  EXPECT_EQ(OpenOn(c, u"SELECT code FROM items")->RecordCount(), 3);
  c->Cancel();
  c->ClearCancel();
  EXPECT_EQ(OpenOn(c, u"SELECT code FROM items")->RecordCount(), 3);
}

// What a driver adds to a record that says nothing goes; what says
// something stays, in the driver's order.
TEST(DriverNotes, MeaninglessOnesAreLeftOut) {
  constexpr char kNote[] = "No query has been executed with that handle";
  const struct {
    std::string said, kept;
  } cases[] = {
      {std::string("ERROR: syntax error at or near \"SELEKT\";\n") + kNote,
       "ERROR: syntax error at or near \"SELEKT\""},
      {kNote, ""},
      {std::string(kNote) + "  \n", ""},
      {std::string(kNote) + ";\nERROR: x", "ERROR: x"},
      {"ERROR: division by zero;\nError while executing the query",
       "ERROR: division by zero;\nError while executing the query"},
      {std::string("ERROR: the text ") + kNote + " inside", std::string("ERROR: the text ") + kNote + " inside"},
      {"ERROR: a;\nERROR: b", "ERROR: a;\nERROR: b"},
      {"", ""},
  };
  // A note goes only when it makes up a whole line, along with the semicolon that joined it to its
  // neighbour. Inside a sentence the same words stay, as does a line such as "Error while
  // executing the query".
  for (const auto& c : cases) EXPECT_EQ(odbc::WithoutMeaninglessNotes(c.said), c.kept) << c.said;
}

TEST(ConnectionString, ReadsQuotesAndMasks) {
  // Within braces a semicolon does not separate and }} stands for one }, so {a;b}}c} reads as
  // a;b}c. Blanks around a key or after a closing brace do not count, and "Flag" is an attribute
  // even without an equals sign.
  auto attrs = odbc::ParseConnectionString("Driver={PostgreSQL Unicode};Server=h; PWD={a;b}}c} ;Uid=u;Flag");
  ASSERT_EQ(attrs.size(), 5u);
  EXPECT_EQ(attrs[0].value, "PostgreSQL Unicode");
  EXPECT_EQ(attrs[2].key, "PWD");
  EXPECT_EQ(attrs[2].value, "a;b}c");
  EXPECT_EQ(attrs[4].key, "Flag");
  EXPECT_EQ(odbc::SecretsOf("uid=x;Password=p1;pwd={p;2}"), (std::vector<std::string>{"p1", "p;2"}));
  // A round trip: the name contains both a separator and a closing brace and only survives if the
  // writing side quotes what the parser reads.
  EXPECT_EQ(odbc::ParseConnectionString(odbc::DsnConnectionString("my;dsn}"))[0].value, "my;dsn}");
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {
      {"Server=h;PWD=abc;Uid=u", "Server=h;PWD=***;Uid=u"},
      {"failed for DSN=x;password={a;b}}c};Uid=u", "failed for DSN=x;password=***;Uid=u"},
      {"no secret here: a=b", "no secret here: a=b"},
      {"the password topsecret was wrong", "the password *** was wrong"},
  };
  // Two ways of masking meet here. A password attribute is masked by its key, up to the end of a
  // quoted value, without the secret being known; "topsecret" is masked wherever it occurs,
  // because it was passed in. Other pairs such as a=b are left alone.
  for (const Case& c : cases) EXPECT_EQ(odbc::MaskSecrets(c.text, {"topsecret"}), c.masked);
}

}  // namespace
}  // namespace pik_test
