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
