// The pik command's argument parsing: what each option makes of its value,
// and the one-line usage error for what it refuses.
#include <gtest/gtest.h>

#include <optional>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/help.h"
#include "apps/pik/options.h"

namespace pik_app {
namespace {

// Feeds argument lists to ParseArguments and checks either the Options it fills or the text of its
// UsageError. Parse is the one way into the parser. Parsed and ErrorOf each unwrap its result for
// one outcome, so a test picks the helper by whether it expects acceptance or refusal. The lists
// hold no program name: the first element is already an argument. The tests share no state and can
// run in any order; the help test stands apart and only measures kHelpText.
ParseResult Parse(std::vector<std::string_view> args) { return ParseArguments(args); }

// A refusal is recorded with ADD_FAILURE, which does not end the test, and default Options come
// back. The expectations that follow still run and may fail too, so the parser's message is the
// failure to read first.
Options Parsed(std::vector<std::string_view> args) {
  ParseResult r = Parse(std::move(args));
  if (auto* e = std::get_if<UsageError>(&r)) ADD_FAILURE() << e->message;
  return std::get_if<Options>(&r) ? std::get<Options>(r) : Options{};
}

// Accepted arguments give "(accepted)", which matches none of the expected messages, so a case
// that is wrongly let through fails its comparison and says so in the output.
std::string ErrorOf(std::vector<std::string_view> args) {
  ParseResult r = Parse(std::move(args));
  if (auto* e = std::get_if<UsageError>(&r)) return e->message;
  return "(accepted)";
}

TEST(Arguments, SizesAreTwipsOrCells) {
  Options o = Parsed({"--db", "f.db", "--sql", "q", "--width=60c", "--height", "6000", "--header",
                      "Time: start:20c", "--header", "Code:975", "--header", "Hidden:0"});
  // The trailing c selects cells, so 60c is 60 cells; a bare number such as 6000 is in twips. The
  // same call covers both ways to attach a value, with = and as the next argument.
  EXPECT_EQ(o.width, (Size{Size::Unit::kCells, 60}));
  EXPECT_EQ(o.height, (Size{Size::Unit::kTwips, 6000}));
  // Fatal on purpose: the lines below index the vector and would read past its end if a header
  // were lost.
  ASSERT_EQ(o.headers.size(), 3u);
  // The width follows the last colon, so "Time: start:20c" splits into the title "Time: start" and
  // 20 cells.
  EXPECT_EQ(o.headers[0], (HeaderOption{"Time: start", {Size::Unit::kCells, 20}}));
  EXPECT_EQ(o.headers[1], (HeaderOption{"Code", {Size::Unit::kTwips, 975}}));
  // A header may have width 0, kept as 0 twips.
  EXPECT_EQ(o.headers[2], (HeaderOption{"Hidden", {Size::Unit::kTwips, 0}}));
}

TEST(Arguments, ShortFormsAndTheFilter) {
  Options o = Parsed({"-s", "select 1", "--db", "f.db", "-qche rry", "-1", "-j", "-tTitle", "-p", "a=1",
                      "--print-query", "--expect", "ctrl-x,alt-2,f12"});
  EXPECT_EQ(o.sql, "select 1");
  // In -qche rry the value is everything after the letter, blank included.
  EXPECT_EQ(o.query, "che rry");
  EXPECT_TRUE(o.selectOne);
  EXPECT_EQ(o.output, OutputFormat::kJson);
  EXPECT_EQ(o.title, "Title");
  EXPECT_EQ(o.params, (std::vector<Param>{{"a", "1"}}));
  EXPECT_TRUE(o.printQuery);
  EXPECT_EQ(o.expect, (std::vector<std::string>{"ctrl-x", "alt-2", "f12"}));
  // Help and version are accepted alone, although an empty argument list is refused for its
  // missing source.
  EXPECT_TRUE(Parsed({"-h"}).help);
  EXPECT_TRUE(Parsed({"-V"}).version);
  EXPECT_EQ(Parsed({"--lines", "-"}).input, InputFormat::kLines);
}

TEST(Arguments, InlineTakesItsRowsOnlyAttached) {
  EXPECT_EQ(Parsed({"--demo"}).inlineRows, std::nullopt);
  // Three outcomes stay distinct: no option leaves nullopt, the bare option gives the default, and
  // =3 gives 3.
  EXPECT_EQ(Parsed({"--demo", "--inline"}).inlineRows, kDefaultInlineRows);
  EXPECT_EQ(Parsed({"--demo", "--inline=3"}).inlineRows, 3);
  // A number after it is no value of its: pik takes no plain arguments.
  EXPECT_EQ(ErrorOf({"--demo", "--inline", "7"}), "unexpected argument 7");
}

TEST(Help, EveryLineFitsEightyColumns) {
  constexpr std::size_t kColumns = 80;
  std::string_view text = kHelpText;
  // Each pass measures one line and then cuts it off the front of the view, so the loop ends when
  // nothing is left.
  for (std::size_t line = 1; !text.empty(); ++line) {
    // A last line without a line break makes find return npos; the minimum turns that into the
    // length of what remains.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::size_t width = 0;  // characters, not bytes
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte ü
    // counts once.
    for (char c : text.substr(0, end))
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    EXPECT_LE(width, kColumns) << "line " << line << ": " << text.substr(0, end);
    // The extra one drops the line break. On a last line "ab" without one, end is 2 and end + 1 is
    // 3; the minimum keeps it at 2, since removing more than the view holds is undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

TEST(Arguments, ValuesMayLookLikeOptions) {
  // A value is taken as it is, also one that starts with dashes.
  Options o = Parsed({"--db", "--odd", "--sql", "--not-an-option", "--title", ""});
  EXPECT_EQ(o.db, "--odd");
  EXPECT_EQ(o.sql, "--not-an-option");
  EXPECT_EQ(o.title, "");
}

TEST(Arguments, InputParamsOutputAndTheCut) {
  Options o = Parsed({"--tsv", "-", "--no-header-line", "--param", "code=A'1", "--param", ":n=", "--raw",
                      "--print", "2,name", "--limit", "100", "--select-1"});
  EXPECT_EQ(o.input, InputFormat::kTsv);
  EXPECT_EQ(o.inputPath, "-");
  EXPECT_FALSE(o.headerLine);
  EXPECT_FALSE(o.sql);  // every row of the input
  // A leading colon is dropped from the name, so ":n=" is n with an empty value. The quote in A'1
  // arrives unchanged.
  EXPECT_EQ(o.params, (std::vector<Param>{{"code", "A'1"}, {"n", ""}}));
  EXPECT_EQ(o.output, OutputFormat::kRaw);
  EXPECT_EQ(o.print, (std::vector<std::string>{"2", "name"}));
  EXPECT_EQ(o.limit, 100);
  EXPECT_TRUE(o.selectOne);
  EXPECT_EQ(Parsed({"--csv", "rows.csv", "--sql", "SELECT 1", "--json", "--strict"}).output, OutputFormat::kJson);
  EXPECT_TRUE(Parsed({"--version"}).version);
}

TEST(Arguments, PostgresSourcesAndTheirParameters) {
  // An optional tells --pg without a value, an empty string, from --pg not given, nullopt; the
  // comparisons below rely on that difference.
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> pg, pgFile;
    bool pgEnv;
  } cases[] = {
      {{"--pg", "host=db user=me", "--sql", "q"}, "host=db user=me", std::nullopt, false},
      {{"--pg=postgresql://me@db/x", "--sql", "q"}, "postgresql://me@db/x", std::nullopt, false},
      // Without a value (the next argument is an option): libpq's defaults.
      {{"--pg", "--sql", "q"}, "", std::nullopt, false},
      {{"--sql", "q", "--pg"}, "", std::nullopt, false},
      {{"--pg=", "--sql", "q"}, "", std::nullopt, false},
      {{"--pg-file", "conn.txt", "--sql", "q"}, std::nullopt, "conn.txt", false},
      {{"--pg-env", "--sql", "q"}, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Options o = Parsed(c.args);
    EXPECT_EQ(o.pg, c.pg);
    EXPECT_EQ(o.pgFile, c.pgFile);
    EXPECT_EQ(o.pgEnv, c.pgEnv);
  }
  // Unlike --db, --pg leaves a following option alone. Had it taken --param as its value, code=A'1
  // would be left as a plain argument and refused.
  Options o = Parsed({"--pg", "--param", "code=A'1", "--sql", "SELECT :code", "--allow-server-roles"});
  EXPECT_EQ(o.params, (std::vector<Param>{{"code", "A'1"}}));
  EXPECT_TRUE(o.allowServerRoles);
}

TEST(Arguments, AValueOnceAFlagAnyNumberOfTimes) {
  // Each option with one value refuses a second, whichever form the first
  // took; the message is the same one for each.
  const std::vector<std::vector<std::string_view>> once = {
      {"--db", "a"},      {"--odbc", "a"},  {"--odbc-file", "a"}, {"--dsn", "a"},     {"--pg", "a"},
      {"--pg-file", "a"}, {"--sql", "a"},   {"--title", "a"},     {"--height", "1"},  {"--width", "1"},
      {"--print", "1"},   {"--limit", "1"}, {"--query", "a"},     {"--expect", "f1"}, {"--inline=2"},
      {"-s", "a"},        {"-t", "a"},      {"-q", "a"},
  };
  for (const std::vector<std::string_view>& given : once) {
    std::vector<std::string_view> args = given;
    // Doubles the list, so --db a becomes --db a --db a. None of these lists is a complete
    // command, so the repeat has to be reported ahead of a missing source or query. The range
    // comes from given, as a vector must not insert from itself.
    args.insert(args.end(), given.begin(), given.end());
    std::string name(given[0]);
    // The message names the long form even for a short one. Any other two-character entry falls
    // through to --query, so a new short form in the list needs its own branch here.
    if (name.size() == 2) name = name == "-s" ? "--sql" : name == "-t" ? "--title" : "--query";
    if (name == "--inline=2") name = "--inline";
    EXPECT_EQ(ErrorOf(args), name + " is given twice") << given[0];
  }
  // Flags and headers may come again.
  Options o = Parsed({"--db", "f", "--sql", "q", "--strict", "--strict", "-1", "--select-1", "--print-query",
                      "--print-query", "--allow-server-roles", "--allow-server-roles", "--header", "A:1",
                      "--header", "A:2"});
  EXPECT_TRUE(o.strict && o.selectOne && o.printQuery && o.allowServerRoles);
  // Both headers have the title A, and neither replaces the other.
  EXPECT_EQ(o.headers.size(), 2u);
  EXPECT_TRUE(Parsed({"--help", "-h", "--version", "-V", "--demo", "--demo"}).help);
}

// One refused command line, with a fragment of the message expected for it rather than the whole
// text.
struct Refused {
  std::vector<std::string_view> args;
  std::string_view says;
};

TEST(Arguments, RefusedWithOneLineSayingWhy) {
  // Many cases start with a complete --db f --sql q, so that a missing option cannot be what is
  // reported. Range cases sit just outside the limits: 0 and 32768 for --limit, 0 and 10000 for
  // --inline. The twenty-digit numbers exceed 64 bits and must be refused, not wrapped into range.
  const std::vector<Refused> cases = {
      {{}, "--db FILE is missing"},
      {{"--db", "f"}, "--sql QUERY is missing"},
      {{"--db", "f", "--sql", "q", "--colour"}, "unknown option --colour"},
      {{"--db", "f", "--sql", "q", "extra"}, "unexpected argument extra"},
      {{"--db", "f", "--sql"}, "--sql needs a value"},
      {{"--db", "f", "--db", "g", "--sql", "q"}, "--db is given twice"},
      {{"--db", "f", "--sql", "q", "--json=yes"}, "--json takes no value"},
      {{"--db", "f", "--sql", "q", "--height", "tall"}, "not a number"},
      {{"--db", "f", "--sql", "q", "--width", "-5"}, "--width \"-5\" is negative"},
      {{"--db", "f", "--sql", "q", "--width", "40000"}, "too large"},
      {{"--db", "f", "--sql", "q", "--width", "274c"}, "too large"},
      {{"--db", "f", "--sql", "q", "--width", "0c"}, "less than one cell"},
      {{"--db", "f", "--sql", "q", "--width", "c"}, "not a number"},
      {{"--db", "f", "--sql", "q", "--width", "1.5"}, "not a number"},
      {{"--db", "f", "--sql", "q", "--width", "99999999999999999999"}, "too large"},
      {{"--db", "f", "--sql", "q", "--header", "Name"}, "no :WIDTH"},
      {{"--db", "f", "--sql", "q", "--header", "a:b:wide"}, "not a number"},
      {{"--db", "f", "--sql", "q", "--header", "Name:-15"}, "is negative"},
      {{"--demo", "--sql", "q"}, "--demo brings its own data"},
      {{"--tsv", "-", "--csv", "x"}, "only one of --tsv, --csv and --lines"},
      {{"--tsv", "-", "--db", "f"}, "--db and --tsv exclude each other"},
      {{"--db", "f", "--sql", "q", "--no-header-line"}, "--no-header-line needs --tsv or --csv"},
      {{"--db", "f", "--sql", "q", "--param", "noequals"}, "is not NAME=VALUE"},
      {{"--db", "f", "--sql", "q", "--param", "=v"}, "is not NAME=VALUE"},
      {{"--db", "f", "--sql", "q", "--param", "a b=v"}, "is not NAME=VALUE"},
      {{"--db", "f", "--sql", "q", "--param", "a=1", "--param", ":a=2"}, "--param a is given twice"},
      {{"--db", "f", "--sql", "q", "--raw", "--json"}, "only one of --raw and --json"},
      {{"--db", "f", "--sql", "q", "--print", "1,,2"}, "has an empty column"},
      {{"--db", "f", "--sql", "q", "--print", ""}, "has an empty column"},
      {{"--db", "f", "--sql", "q", "--limit", "0"}, "not a number of rows from 1 to 32767"},
      {{"--db", "f", "--sql", "q", "--limit", "32768"}, "not a number of rows from 1 to 32767"},
      {{"--db", "f", "--sql", "q", "--limit", "-1"}, "not a number of rows"},
      {{"--db", "f", "--sql", "q", "--limit", "10", "--strict"}, "--limit and --strict exclude each other"},
      {{"--db", "f", "--sql", "q", "--expect", "ctrl-x,ctrl-m"}, "\"ctrl-m\" is not a key pik knows"},
      {{"--db", "f", "--sql", "q", "--expect", "f13"}, "\"f13\" is not a key pik knows"},
      {{"--db", "f", "--sql", "q", "--expect", "alt-x,"}, "not a list of keys"},
      {{"--db", "f", "--sql", "q", "-1x"}, "unknown option -1x"},
      {{"--db", "f", "-s"}, "--sql needs a value"},
      {{"--lines", "-", "--sql", "q"}, "--lines shows and prints each line as it is"},
      {{"--pg", "a=b", "--pg", "c=d", "--sql", "q"}, "--pg is given twice"},
      {{"--pg", "--pg-env", "--sql", "q"}, "one source of rows"},
      {{"--pg", "--db", "f", "--sql", "q"}, "one source of rows"},
      {{"--pg-file", "x", "--odbc", "y", "--sql", "q"}, "one source of rows"},
      {{"--pg", "host=db"}, "--sql QUERY is missing"},
      {{"--sql", "q", "--pg-file"}, "--pg-file needs a value"},
      {{"--pg-env=1", "--sql", "q"}, "--pg-env takes no value"},
      {{"--pg", "host=db", "--sql", "q", "extra"}, "unexpected argument extra"},
      {{"--demo", "--inline=0"}, "--inline=\"0\" is not a number of rows from 1 to 9999"},
      {{"--demo", "--inline=-4"}, "--inline=\"-4\" is not a number of rows"},
      {{"--demo", "--inline=ten"}, "--inline=\"ten\" is not a number of rows"},
      {{"--demo", "--inline="}, "--inline=\"\" is not a number of rows"},
      {{"--demo", "--inline=10000"}, "is not a number of rows from 1 to 9999"},
      {{"--demo", "--inline=99999999999999999999"}, "is not a number of rows"},
      {{"--demo", "--inline", "--inline=5"}, "--inline is given twice"},
  };
  for (const Refused& c : cases) {
    const std::string message = ErrorOf(c.args);
    // A failure here does not stop the loop, so one run shows every case that differs, with the
    // message received beside the wanted fragment.
    EXPECT_NE(message.find(c.says), std::string::npos) << message << " / wanted: " << c.says;
    // The fragment leaves the rest of the message unchecked, so the rule of one line needs a check
    // of its own.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace pik_app
