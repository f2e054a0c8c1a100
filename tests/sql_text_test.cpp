// The lexical reading of query texts on the server routes: a text that
// hides a second statement, or a parameter inside quotes, must be read as
// the server reads it, or a check on it is worth nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/common/limited_query.h"
#include "platform/common/sql_text.h"

namespace {

TEST(SqlText, CountsStatementsAsTheServerReadsThem) {
  struct Case {
    const char* sql;
    int statements;
    bool unreadable;
  } cases[] = {
      {"select 1", 1, false},
      {"select 1;", 1, false},
      {"  select 1 ; -- done\n /* and */ ;", 1, false},
      {"select 1; delete from t", 2, false},
      {"select 1; end; begin read write; delete from t; commit; select 2", 6, false},
      {"select ';' as a", 1, false},
      {"select 'it''s; fine'", 1, false},
      {"select \"a;b\" from t", 1, false},
      {"select \"a\"\";b\" from t", 1, false},
      {"select $$;$$", 1, false},
      {"select $body$ ; $$ ; $body$", 1, false},
      {"select $1; delete from t", 2, false},           // $1 is a parameter, not a quote
      {"select a$b$ from t; delete from t", 2, false},  // $ inside a word
      {"select 1 /* ; /* nested ; */ still ; */", 1, false},
      {"select E'\\'; delete from t; '", 1, false},  // E'' takes backslash escapes
      {"select 'abc", 0, true},
      {"select \"abc", 0, true},
      {"select $x$ abc", 0, true},
      {"select 1 /* /* */", 0, true},
      {"", 0, false},
      {" -- nothing\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const platform::SqlScan scan = platform::ScanSql(c.sql);
    EXPECT_EQ(!scan.error.empty(), c.unreadable) << scan.error;
    if (!c.unreadable) {
      EXPECT_EQ(scan.statements, c.statements);
    }
  }
}

// Readings the servers' own tests cannot show, since the server refuses
// the text later anyway (an adjacent text, a bad bit string, a U&'...'
// without standard strings), yet where a wrong count would let a second
// statement by a check. Statements per reading; -1 for a text that does
// not read.
TEST(SqlText, EachServerReadsTheTextItsOwnWay) {
  struct Case {
    const char* sql;
    int standard, backslashes, sqlite;
  } cases[] = {
      {"select 1 -- x\r; select 2", 2, 2, 1},
      {"select 1 -- x\n; select 2", 2, 2, 2},
      {"select 1 /* /* */ ; select 2 */", 1, 1, 2},
      {"select 1 /* open", -1, -1, 1},
      {"select $$;$$", 1, 1, 2},
      {"select 1$$;$$", 1, 1, 2},                 // a number ends before the $
      {"select a$$;select $$;$$", 2, 2, 3},       // a word takes the $ with it
      {"select $1;select $$;$$", 2, 2, 3},        // a parameter, then a dollar quote
      {"select $1._$$;select 2", 2, 2, 2},        // a parameter is digits only
      {"select X'\\'; select 2; --'", 2, 2, 2},   // B'' and X'' take no escapes
      {"select U&'\\'; select 2; --'", 2, 2, 2},  // U&'' never escapes
      {"select E'\\'; select 2; --'", 1, 1, 2},
      {"select abe'\\'; select 2; --'", 2, 1, 2},     // abe is a word, not a prefix
      {"select 1e'\\'; select 2; --'", 2, 1, 2},      // and 1e one bad number
      {"select E'a'\n'\\'; select 2; --'", 1, 1, 2},  // goes on as it began
      {"select E'a' '\\'; select 2; --'", 2, 1, 2},   // only after a line end
      {"select E'a' /* */\n'\\'; select 2; --'", 2, 1, 2},
      {"select [a;b] from t", 2, 2, 1},
      {"select `a;b` from t", 2, 2, 1},
      {"select $v(;) is null", 2, 2, 1},
      {"select 1 \v", 1, 1, 1},  // no blank: an error to the server, not the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const platform::SqlReading readings[] = {{platform::SqlDialect::kPostgres, false},
                                             {platform::SqlDialect::kPostgres, true},
                                             {platform::SqlDialect::kSqlite, false}};
    const int expected[] = {c.standard, c.backslashes, c.sqlite};
    for (int r = 0; r < 3; ++r) {
      const platform::SqlScan scan = platform::ScanSql(c.sql, readings[r]);
      EXPECT_EQ(scan.error.empty() ? scan.statements : -1, expected[r]) << "reading " << r << ": " << scan.error;
    }
  }
  EXPECT_EQ(platform::ScanSql("select 1 \v", {}).contentEnd, 10U);
}

// A route's servers must all read the text alike; ODBC may reach any.
TEST(SqlText, ARouteTakesOnlyWhatAllItsServersReadAlike) {
  using platform::SqlServers;
  struct Case {
    const char* sql;
    SqlServers servers;
    bool agreed;
  } cases[] = {
      {"select 1 -- x\r; select 2", SqlServers::kPostgres, true},
      {"select 1 -- x\r; select 2", SqlServers::kAny, false},
      {"select 1 -- x\r\n, 2", SqlServers::kAny, true},
      {"select 1 -- x\r, 2", SqlServers::kSqlite, true},
      {"select 1 -- x\r, 2", SqlServers::kAny, false},  // the end of the statement differs
      {"select 1 /* /* */ */", SqlServers::kAny, false},
      {"select $$a$$", SqlServers::kAny, true},
      {"select $$;$$", SqlServers::kAny, false},
      {"select 'a\\' -- '", SqlServers::kPostgres, false},
      {"select E'a\\' -- '", SqlServers::kPostgres, true},
      {"select :a /* :b */", SqlServers::kAny, true},
      {"select :a -- x\r, :b", SqlServers::kAny, false},  // the parameters differ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(platform::ScanSql(c.sql, c.servers).error.empty(), c.agreed)
        << platform::ScanSql(c.sql, c.servers).error;
  }
  EXPECT_TRUE(platform::ScanSql("select $$?$$", SqlServers::kAny).questionMark);  // SQLite sees a marker
  EXPECT_FALSE(platform::ScanSql("select $$?$$", SqlServers::kPostgres).questionMark);
}

TEST(SqlText, TheStatementStandsBetweenLeadingAndTrailingCommentsAndSemicolons) {
  struct Case {
    const char* sql;
    const char* body;
  } cases[] = {
      {"select 1", "select 1"},
      {"select 1 ;  -- done\n/* and */ ;\n", "select 1"},
      {"select ';' -- x", "select ';'"},
      {"select $$ -- $$ /* c */", "select $$ -- $$"},
      {"select a[1:2]", "select a[1:2]"},
      {" ; ;select 2", "select 2"},
      {"/* a */ -- b\n select 3;", "select 3"},
      {"select 4; select 5", "select 4; select 5"},
      {"select 1 -- c\r + 1 -- d\n;", "select 1 -- c\r + 1"},
      {"select 'a'\n'b' -- c\n", "select 'a'\n'b'"},
  };
  for (const Case& c : cases) {
    const std::string sql = c.sql;
    const platform::SqlScan scan = platform::ScanSql(sql);
    EXPECT_EQ(sql.substr(scan.contentBegin, scan.contentEnd - scan.contentBegin), c.body) << c.sql;
  }
}

TEST(SqlText, OneStatementUnderEitherReadingOfBackslashes) {
  struct Case {
    const char* sql;
    bool single;
  } cases[] = {
      {"select 1", true},
      {"select 'a\\b'", true},
      // A server without standard strings reads \' as a quote inside the
      // text, and so a second statement after it: refused.
      {"select 'a\\'; delete from t; --'", false},
      {"select 1;;", true},
      {"select 1; select 2", false},
      {"select 1 -- x\r; commit; insert into t values (1); commit; select 2 --", false},
      {"select 1 -- x\r\n", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(platform::SingleStatementError(c.sql, platform::SqlServers::kAny).empty(), c.single)
        << platform::SingleStatementError(c.sql, platform::SqlServers::kAny);
  }
  EXPECT_NE(
      platform::SingleStatementError(std::string("select 1\0; delete from t", 25), platform::SqlServers::kAny),
      "");
}

TEST(SqlText, NamedParametersBecomePlaceholdersOutsideQuotes) {
  using platform::Placeholder;
  const std::vector<std::pair<std::string, std::string>> values = {{"c", "it's"}, {":Name", "\xE4\xB8\xAD"}};
  struct Case {
    const char* sql;
    Placeholder style;
    const char* text;
    std::vector<std::string> bound;
  } cases[] = {
      {"select * from t where c = :c and n = :name",
       Placeholder::kQuestion,
       "select * from t where c = ? and n = ?",
       {"it's", "\xE4\xB8\xAD"}},
      {"select :c, :NAME, :c", Placeholder::kNumbered, "select $1, $2, $1", {"it's", "\xE4\xB8\xAD"}},
      {"select :c, :name, :c", Placeholder::kQuestion, "select ?, ?, ?", {"it's", "\xE4\xB8\xAD", "it's"}},
      {"select ':x', \":y\", $$:z$$, x::int, a[1:n], :c /* :w */, :name -- :v",
       Placeholder::kNumbered,
       "select ':x', \":y\", $$:z$$, x::int, a[1:n], $1 /* :w */, $2 -- :v",
       {"it's", "\xE4\xB8\xAD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const platform::BindResult r =
        platform::BindNamedParameters(c.sql, c.style, platform::SqlServers::kPostgres, values);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.query.text, c.text);
    EXPECT_EQ(r.query.values, c.bound);
  }
}

TEST(SqlText, ParametersThatDoNotMatchTheQueryAreRefused) {
  using platform::Placeholder;
  struct Case {
    const char* sql;
    std::vector<std::pair<std::string, std::string>> values;
    const char* error;
  } cases[] = {
      {"select :a", {}, "the query uses :a, but no value is given for it"},
      {"select :a", {{"a", "1"}, {"b", "2"}}, "a value is given for :b, but the query does not use it"},
      {"select :a", {{"a", "1"}, {":A", "2"}}, "two values are given for :a"},
      {"select ':a", {{"a", "1"}}, "the query cannot be read: a quoted text is not closed"},
      {"select 'x\\', :a, '", {{"a", "1"}}, nullptr},  // read in two ways
      // After a placeholder the $ would open a dollar quote that ends inside
      // another one, and the ; there would end the statement.
      {"select :a$x$ 1 $y$ $x$;delete from t; $y$ z$y$",
       {{"a", "1"}},
       "the query has a $ right after :a; put a blank between them"},
  };
  // A placeholder before a colon would make a parameter of what follows.
  EXPECT_NE(platform::BindNamedParameters("select :a:b", Placeholder::kQuestion, platform::SqlServers::kAny,
                                          {{"a", "1"}})
                .error,
            "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const platform::BindResult r =
        platform::BindNamedParameters(c.sql, Placeholder::kNumbered, platform::SqlServers::kPostgres, c.values);
    if (c.error) EXPECT_EQ(r.error, c.error);
    else EXPECT_NE(r.error, "");
    EXPECT_EQ(r.query.text, "");
  }
}

// The server's LIMIT around the statement alone, or nothing where the text
// would not stay one statement inside it.
TEST(SqlText, TheLimitWrapsTheStatementAlone) {
  const struct {
    const char* sql;
    std::optional<std::string> limited;
  } cases[] = {
      {"select 1", "SELECT * FROM (\nselect 1\n) AS pik_rows LIMIT 5"},
      {" ; ;select 2 -- end", "SELECT * FROM (\nselect 2\n) AS pik_rows LIMIT 5"},
      {"select 4; select 5", std::nullopt},
      {"select 'x\\' as a, ';' as b", std::nullopt},
      {"select 'open", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::LimitedQuery(c.sql, 5), c.limited) << c.sql;
}

}  // namespace
