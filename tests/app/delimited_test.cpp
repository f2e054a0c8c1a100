// Rows read from files and pipes: comma-separated by RFC 4180, tab-separated
// as such files have it (no quoting), and plain lines taken as they are.
#include <gtest/gtest.h>

#include "apps/pik/delimited.h"

namespace pik_app {
namespace {

struct Case {
  const char* name;
  // A std::string rather than a C string, since one case holds a NUL byte and gives its length of
  // 5 explicitly; a plain literal would end at the NUL.
  std::string text;
  Dialect dialect;
  std::vector<Record> records;
};

// Fed whole and fed in every split into two pieces: a record, a quote or a
// line end cut between two reads parses the same.
std::vector<Record> ParsedInPieces(const std::string& text, Dialect dialect, std::size_t cut) {
  std::vector<Record> records;
  DelimitedParser parser(dialect, [&](const std::vector<std::string_view>& fields, std::size_t) {
    records.emplace_back(fields.begin(), fields.end());
  });
  // The cut must not exceed the text's size, or substr throws. At 0 or at the full size one piece
  // is empty, so feeding nothing is tried as well.
  parser.Feed(std::string_view(text).substr(0, cut));
  parser.Feed(std::string_view(text).substr(cut));
  // Only this call tells the parser that the text is over: a last record without a line end, such
  // as "a", can't be known complete before it.
  parser.Finish();
  return records;
}

TEST(Delimited, RecordsAndFields) {
  const Dialect csv = Dialect::kCsv, tsv = Dialect::kTsv, lines = Dialect::kLines;
  // The dialects differ on blank lines and CR: comma-separated text skips empty lines and ends a
  // record at a lone CR, while plain lines keep an empty line as one empty field and the CR before
  // LF as data. Literals such as "\xEF\xBB" "a" stay split because a hex escape would take the
  // following a as another digit.
  const std::vector<Case> cases = {
      {"empty input", "", csv, {}},
      {"one field, no line end", "a", csv, {{"a"}}},
      {"LF, CRLF and lone CR line ends", "a,b\r\nc,d\ne\rf", csv, {{"a", "b"}, {"c", "d"}, {"e"}, {"f"}}},
      {"CR-only lines", "x\ry\r", tsv, {{"x"}, {"y"}}},
      {"empty fields", ",a,,\n", csv, {{"", "a", "", ""}}},
      {"empty lines hold no record", "\n\na\n\r\n\r\rb", csv, {{"a"}, {"b"}}},
      {"ragged rows", "a,b,c\nd\ne,f\n", csv, {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
      {"quoted separators, line ends and doubled quotes",
       "\"a,b\",\"line\none\",\"say \"\"hi\"\"\"\n",
       csv,
       {{"a,b", "line\none", "say \"hi\""}}},
      {"quoted CR and CRLF are kept", "\"x\r\ny\rz\"", csv, {{"x\r\ny\rz"}}},
      {"an empty quoted field is a field", "\"\"\n\"\",\"\"", csv, {{""}, {"", ""}}},
      {"a quote inside an unquoted field is a character", "5\" disk,b\"c\n", csv, {{"5\" disk", "b\"c"}}},
      {"a byte-order mark is dropped", "\xEF\xBB\xBFname,x\n", csv, {{"name", "x"}}},
      {"a lone start of a mark is data",
       "\xEF\xBB"
       "a",
       csv,
       {{"\xEF\xBB"
         "a"}}},
      {"tabs separate, commas do not", "a,b\tc\n", tsv, {{"a,b", "c"}}},
      {"tab-separated takes quotes as they are", "\"d\te\"\tf\n\"open", tsv, {{"\"d", "e\"", "f"}, {"\"open"}}},
      {"blanks are kept", " a , b \n", csv, {{" a ", " b "}}},
      {"NUL bytes are data", std::string("a\0b,c", 5), csv, {{std::string("a\0b", 3), "c"}}},
      {"lines as they are",
       "  pad  \n\n\"q\",\tt\r\n\xFF\xFE",
       lines,
       {{"  pad  "}, {""}, {"\"q\",\tt\r"}, {"\xFF\xFE"}}},
      {"a mark before lines is dropped too",
       "\xEF\xBB\xBF"
       "a\n",
       lines,
       {{"a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseDelimited(c.text, c.dialect), c.records);
    // Both ends are included. For the byte-order mark, cuts 1 and 2 fall inside its three bytes.
    // The first bad cut ends the whole test.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut)
      ASSERT_EQ(ParsedInPieces(c.text, c.dialect, cut), c.records) << "cut at " << cut;
  }
}

TEST(Delimited, BrokenQuotingNamesTheLine) {
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"a\nb,\"never\nclosed", "input line 2: a quoted field is not closed"},
      {"a\n\"closed\"early,b", "input line 2: a quoted field goes on after its closing quote"},
      {"\"two\nlines\"x", "input line 2: a quoted field goes on"},
      {"a\rb\r\"x", "input line 3: a quoted field is not closed"},
  };
  for (const auto& c : cases) {
    try {
      ParseDelimited(c.text, Dialect::kCsv);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Failure& f) {
      // Searching backwards from position 0 can match only there, so this checks a prefix and the
      // expected text may be cut short.
      EXPECT_EQ(f.message.rfind(c.says, 0), 0u) << f.message;
    }
  }
}

TEST(Delimited, OnlyFilesAndPipesAreRead) {
  const struct {
    const char* path;
    const char* says;
  } cases[] = {
      {"/dev/zero", "cannot read /dev/zero: a device"},
      {"/dev/null", "cannot read /dev/null: a device"},
      {"/", "cannot read /: a directory"},
      {"/nonexistent/rows.tsv", "cannot read /nonexistent/rows.tsv: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      // The callback is empty because each path must throw.
      ReadDelimited(c.path, Dialect::kTsv, [](const std::vector<std::string_view>&, std::size_t) {});
      ADD_FAILURE() << "read: " << c.path;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message, c.says);
    }
  }
}

}  // namespace
}  // namespace pik_app
