// What pik prints on standard error: one line, nothing a terminal would
// act on, no password in any of the forms a connection is written in.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "apps/pik/message.h"
#include "apps/pik/options.h"

namespace pik_app {
namespace {

struct Case {
  const char* name;
  std::string in, out;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Printed : public ::testing::TestWithParam<Case> {};

TEST_P(Printed, AsOneSafeLine) { EXPECT_EQ(Printable(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Printed,
    ::testing::Values(
        Case{"PlainTextUnchanged", "no such table: fruit", "no such table: fruit"},
        Case{"UnicodeKept", "Grüße 日本 — ok", "Grüße 日本 — ok"},
        Case{"ServerErrorOfSeveralLines",
             "[42601] ERROR: syntax error at or near \"SELEKT\";\nError while executing the query\n",
             "[42601] ERROR: syntax error at or near \"SELEKT\"; Error while executing the query"},
        Case{"CrLfAndIndentAroundBreaks", "ERROR: x  \r\n    LINE 1: select\r  ^", "ERROR: x LINE 1: select ^"},
        Case{"UnicodeLineSeparators", "a\u2028b\u2029c\u0085d", "a b c d"}, Case{"TabIsABlank", "a\tb", "a b"},
        Case{"EscapeSequence", "column \x1b[31mred\x1b[0m", "column \\x1b[31mred\\x1b[0m"},
        Case{"OtherControlsAndDel", std::string("a\0b\x07\x08\x7f", 6), "a\\x00b\\x07\\x08\\x7f"},
        Case{"C1ControlsAsTheirBytes", "a\u009b31mb\u0090c", "a\\xc2\\x9b31mb\\xc2\\x90c"},
        Case{"BidiOverride", "abc\u202edef\u2066", "abc\\xe2\\x80\\xaedef\\xe2\\x81\\xa6"},
        Case{"InvisibleFormatCharacters", "a\u200bb\ufeffc\u200dd", "a\\xe2\\x80\\x8bb\\xef\\xbb\\xbfc\u200dd"},
        Case{"BytesThatAreNotUtf8",
             "a\x9b"
             "b\xff\xc3",
             "a\\x9bb\\xff\\xc3"},
        Case{"OverlongAndSurrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

class Masked : public ::testing::TestWithParam<Case> {};

TEST_P(Masked, HidesThePassword) { EXPECT_EQ(Printable(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Secrets, Masked,
    ::testing::Values(
        Case{"OdbcPwd", "Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd=s3cret;Port=5432",
             "Driver={PostgreSQL Unicode};Server=h;Uid=u;Pwd=***;Port=5432"},
        Case{"OdbcPasswordAnyCaseWithBlanks", "DSN=x; PASSWORD = top secret ;UID=u",
             "DSN=x; PASSWORD = *** ;UID=u"},
        Case{"OdbcBracedWithSemicolonAndDoubledBrace", "Uid=u;Pwd={a;b}}c};Server=h", "Uid=u;Pwd=***;Server=h"},
        Case{"OdbcLastAttributeWithBlanks", "Uid=u;pwd=my pass word", "Uid=u;pwd=***"},
        Case{"OdbcUnclosedBrace", "Uid=u;Pwd={open;Server=h", "Uid=u;Pwd=***"},
        Case{"LibpqKeyValue", "host=h password=s3cret dbname=d", "host=h password=*** dbname=d"},
        Case{"LibpqQuotedWithEscapes", "host=h password='it\\'s a secret' user=u", "host=h password=*** user=u"},
        Case{"LibpqBlanksAroundEquals", "host=h password = s3cret port=1", "host=h password = *** port=1"},
        Case{"LibpqSslPassword", "sslkey=k sslpassword=s3cret", "sslkey=k sslpassword=***"},
        Case{"NotAKeyThatEndsLikeOne", "mypwd=visible; xpassword=visible", "mypwd=visible; xpassword=visible"},
        Case{"Uri", "postgresql://user:secret@host/db", "postgresql://user:***@host/db"},
        Case{"UriShortScheme", "cannot connect to postgres://u:p@h:5432",
             "cannot connect to postgres://u:***@h:5432"},
        Case{"UriPasswordWithAtAndSlash", "postgresql://u:p@ss/w@host/db ok", "postgresql://u:***@host/db ok"},
        Case{"UriWithoutPassword", "postgresql://user@host/db", "postgresql://user@host/db"},
        Case{"UriPasswordInQuery", "postgresql://h/db?user=u&password=s3cret",
             "postgresql://h/db?user=u&password=***"},
        Case{"SecretWithALineBreak", "Pwd={two\nlines};Uid=u", "Pwd=***;Uid=u"},
        Case{"SecretWithAnEscape", "password='a\x1b[2Jb'", "password=***"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Secrets, TakenFromEveryFormOfConnectionText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SecretsIn("Uid=u;Pwd={a;b}}c};Server=h"), (V{"{a;b}}c}", "a;b}c"}));
  EXPECT_EQ(SecretsIn("host=h password='it\\'s' user=u"), (V{"'it\\'s'", "it's"}));
  EXPECT_EQ(SecretsIn("postgresql://u:p%40ss@h/db"), (V{"p%40ss", "p@ss"}));
  EXPECT_EQ(SecretsIn("Driver=x;Uid=u"), V{});
}

TEST(Secrets, RememberedOnesAreMaskedWherever) {
  // A driver that repeats a piece of the connection string in its message.
  Remember(SecretsIn("Driver=x;Pwd={Very;Secret}"));
  EXPECT_EQ(Printable("login failed: bad value \"Very;Secret\" near Very;Secret"),
            "login failed: bad value \"***\" near ***");
  Remember({"ab"});  // too short to search for in free text
  EXPECT_EQ(Printable("about a tab"), "about a tab");
}

// An argument in the wrong place is quoted by the usage error; the password
// in it never reaches the screen.
TEST(Secrets, UsageErrorsThatQuoteAConnectionString) {
  struct {
    std::vector<std::string_view> args;
    const char* shown;
  } cases[] = {
      {{"--db", "f.db", "--sql", "q", "Driver={PostgreSQL Unicode};Uid=u;Pwd=s3cret"},
       "unexpected argument Driver={PostgreSQL Unicode};Uid=u;Pwd=***"},
      {{"--db", "f.db", "--sql", "q", "postgresql://u:s3cret@h/d"}, "unexpected argument postgresql://u:***@h/d"},
      {{"--db", "f.db", "--sql", "q", "--height", "x\x1b]0;title\x07"},
       "--height \"x\\x1b]0;title\\x07\" is not a number of twips, nor of cells with the suffix c"},
  };
  for (const auto& c : cases) {
    ParseResult r = ParseArguments(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(r)) << c.shown;
    const std::string line = Printable(std::get<UsageError>(r).message);
    EXPECT_EQ(line, c.shown);
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
  }
}

}  // namespace
}  // namespace pik_app
