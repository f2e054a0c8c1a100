// Tab- and comma-separated input by the rules of RFC 4180.
#include <gtest/gtest.h>

#include "apps/pik/delimited.h"

namespace pik_app {
namespace {

struct Case {
  const char* name;
  std::string text;
  char separator;
  std::vector<Record> records;
};

TEST(Delimited, RecordsAndFields) {
  const std::vector<Case> cases = {
      {"empty input", "", ',', {}},
      {"one field, no line end", "a", ',', {{"a"}}},
      {"LF and CRLF line ends", "a,b\r\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}},
      {"empty fields", ",a,,\n", ',', {{"", "a", "", ""}}},
      {"empty lines hold no record", "\n\na\n\r\n\nb", ',', {{"a"}, {"b"}}},
      {"ragged rows", "a,b,c\nd\ne,f\n", ',', {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
      {"quoted separators, line ends and doubled quotes", "\"a,b\",\"line\none\",\"say \"\"hi\"\"\"\n", ',',
       {{"a,b", "line\none", "say \"hi\""}}},
      {"quoted CRLF is kept", "\"x\r\ny\"", ',', {{"x\r\ny"}}},
      {"an empty quoted field is a field", "\"\"\n\"\",\"\"", ',', {{""}, {"", ""}}},
      {"a quote inside an unquoted field is a character", "5\" disk,b\"c\n", ',', {{"5\" disk", "b\"c"}}},
      {"tabs separate, commas do not", "a,b\tc\n\"d\te\"\tf", '\t', {{"a,b", "c"}, {"d\te", "f"}}},
      {"blanks are kept", " a , b \n", ',', {{" a ", " b "}}},
      {"a lone CR is data", "a\rb,c", ',', {{"a\rb", "c"}}},
      {"NUL bytes are data", std::string("a\0b,c", 5), ',', {{std::string("a\0b", 3), "c"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDelimited(c.text, c.separator), c.records) << c.name;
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
  };
  for (const auto& c : cases) {
    try {
      ParseDelimited(c.text, ',');
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message.rfind(c.says, 0), 0u) << f.message;
    }
  }
}

}  // namespace
}  // namespace pik_app
