// pik's scanner against the PostgreSQL server's own reading of the same
// texts, with standard_conforming_strings on and off: the server runs each
// text as one simple-protocol query (several statements allowed) and says
// how many statements it held and which markers it read as code
// (tests/common/marked_sql.h); the scanner must say the same, and the end
// of the statement it finds must leave a tail the server reads as nothing
// and a head that gives the same results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/postgres/pg_data.h"
#include "tests/common/marked_sql.h"
#include "testenv/pg_test_env.h"

namespace pik_test {
namespace {

constexpr int kGeneratedTexts = 2000;
constexpr std::uint32_t kSeed = 20270103;

class PgSqlReading : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const std::optional<PgServer> server = TestServer();
    PIK_NEED_SERVER(server);
    conn_.reset(PQconnectdb(TestConninfo(*server).c_str()));
    ASSERT_EQ(PQstatus(conn_.get()), CONNECTION_OK) << PQerrorMessage(conn_.get());
    PQsetNoticeProcessor(
        conn_.get(), [](void*, const char*) {}, nullptr);
    const std::string settings =
        std::string("SET default_transaction_read_only = on; SET escape_string_warning = off;") +
        "SET standard_conforming_strings = " + (Standard() ? "on" : "off");
    const postgres::ResultHandle r(PQexec(conn_.get(), settings.c_str()));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQerrorMessage(conn_.get());
  }

  bool Standard() const { return GetParam(); }
  platform::SqlReading Reading() const { return {platform::SqlDialect::kPostgres, !Standard()}; }

  // The server's reading of a marked text.
  ServerReading Read(const std::string& marked) {
    ServerReading out;
    const std::string text = ForServer(marked);
    if (PQsendQuery(conn_.get(), text.c_str()) != 1) {
      out.error = PQerrorMessage(conn_.get());
      return out;
    }
    while (PGresult* raw = PQgetResult(conn_.get())) {
      const postgres::ResultHandle r(raw);
      switch (PQresultStatus(raw)) {
        case PGRES_TUPLES_OK:
          if (PQntuples(raw) == 1 && PQnfields(raw) == 1) out.values.push_back(std::stoll(PQgetvalue(raw, 0, 0)));
          else out.error = "a statement gave no single value";
          break;
        case PGRES_EMPTY_QUERY: break;
        default: out.error = PQresultErrorMessage(raw); break;
      }
    }
    return out;
  }

  // The scanner's reading of `marked` is the server's.
  void ExpectServersReading(const std::string& marked) {
    SCOPED_TRACE(::testing::PrintToString(marked));
    const platform::SqlScan scan = platform::ScanSql(marked, Reading());
    const auto read = [this](const std::string& text) { return Read(text); };
    const std::optional<ServerReading> whole = ExpectSourcesReading(marked, scan, read, "the server");
    if (!whole) return;
    const ServerReading head = Read(marked.substr(0, scan.contentEnd));
    EXPECT_EQ(head.error, "");
    EXPECT_EQ(head.values, whole->values) << "the statement does not end where pik says";
  }

  postgres::ConnectionHandle conn_;
};

// Texts whose reading differs between the readers that pik must tell apart.
TEST_P(PgSqlReading, TheScannerReadsEachTextAsTheServerDoes) {
  struct Case {
    const char* sql;
    bool standardOnly;  // U&'...' is refused without standard strings
  } cases[] = {
      // -- ends at a carriage return too.
      {"select 0 :m0 -- note\r :m1", false},
      {"select 0 :m0 -- note\r\n :m1 -- and\n :m2", false},
      {"select 0 -- x\r; select 0 :m1 ; select 0 :m2 --", false},
      {"select 0 -- x\r; select 0 :m1 --\n; select 0 :m2", false},
      {"select 0 :m0 ; -- c\r ; /* x */ ;\r", false},
      // A form feed is a blank, a vertical tab only inside comments and texts.
      {"select 0 :m0\f:m1\t:m2 -- \v :m3", false},
      // Nested comments.
      {"select 0 /* /* :m0 */ :m1 */ :m2", false},
      {"select 0 /* -- */ :m0 /*/ :m1 */ :m2", false},
      {"select 0 /**/ :m0 /***/ :m1 /* **/ :m2", false},
      // Operators stop where a comment starts.
      {"select 0 :m0 *-- c\r 1 :m1", false},
      {"select 0 :m0 */* ; */ 1 :m1 +-- :m2\n 0", false},
      // E'...' takes backslash escapes; a plain text only without standard strings.
      {"select 0 + 0 * length(E'\\' :m0 ') :m1", false},
      {"select 0 + 0 * length(e'\\\\') :m0", false},
      {"select 0 + 0 * length('a\\') :m0 --')\n", false},
      {"select 0 + 0 * length(N'a\\') :m0 --')\r :m1", false},
      {"select 0 + 0 * length('it''s ; :m0') :m1", false},
      // B'...' and X'...' end at the next quote whatever the setting.
      {"select 0 + 0 * length(X'1f') :m0 + 0 * length(B'01'\n'10') :m1", false},
      {"select 0 + 0 * length(x'a0'\r'1f') :m0 --'\n", false},
      // A text goes on after a line end, and an E'...' one with its escapes.
      {"select 0 + 0 * length('a'\n' :m0 ') :m1", false},
      {"select 0 + 0 * length(E'a' -- c\r'\\' :m0 ') :m1", false},
      {"select 0 + 0 * length(E'a'\n\n'\\' :m0 ;') :m1", false},
      {"select 0 + 0 * length('a' --\r' :m0 ') :m1", false},
      {"select 0 + 0 * length('a\\'\n' :m0 ') :m1 --')\n", true},
      // U&'...' texts and names, with UESCAPE.
      {"select 0 + 0 * length(U&'d\\0061t :m0 ''; ') :m1", true},
      {"select 0 + 0 * length(U&'d!0061t :m0 ;' UESCAPE '!') :m1", true},
      {"select 0 :m0 as U&\"x ; :m1\" ; select 0 :m2", false},
      {"select 0 + 0 * length(u&'\\\\'\n' :m0') :m1", true},
      // Dollar quotes, their tags, and words and numbers next to a $.
      {"select 0 + 0 * length($$ :m0 ; $$) :m1", false},
      {"select 0 + 0 * length($a$ $b$ ; $b$ :m0 $$ $a$) :m1", false},
      {"select 0 + 0 * length($_1$ $_1 ' $_1$) :m0 + 0 * length($A$ $a$ $A$) :m1", false},
      {"select 0 as a$b$ ; select 0 :m1 ; select 0 :m2 -- $b$", false},
      // A cast is no parameter.
      {"select 0 :m0::bigint + 0::int :m1", false},
      // Texts that do not end.
      {"select 0 + 0 * length('abc", false},
      {"select 0 + 0 * length(E'x\\')", false},
      {"select 0 /* /* */", false},
      {"select 0 + 0 * length($a$ x $b$)", false},
      {"select 0 as \"abc", false},
      {"select 0 -- c\r + 0 * length('x", false},
  };
  for (const Case& c : cases) {
    if (c.standardOnly && !Standard()) continue;
    ExpectServersReading(c.sql);
  }
}

TEST_P(PgSqlReading, GeneratedTextsReadAsTheServerReadsThem) {
  MarkedSqlGenerator generator(platform::SqlDialect::kPostgres, Standard(), kSeed);
  for (int i = 0; i < kGeneratedTexts && !HasFailure(); ++i) ExpectServersReading(generator.Next());
}

INSTANTIATE_TEST_SUITE_P(StandardStrings, PgSqlReading, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

}  // namespace
}  // namespace pik_test
