// The printed row: the escaped default, raw texts, JSON.
#include <gtest/gtest.h>

#include "apps/pik/output.h"
#include "runtime/rt.h"
#include "tests/common/escaped_reader.h"

namespace pik_app {
namespace {

TEST(Output, EscapesWhatWouldBreakTheLineOrReachTheTerminal) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"plain Grüße 日本", "plain Grüße 日本"},
      {"back\\slash", "back\\\\slash"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xC2\x9B csi", "c1 \\xC2\\x9B csi"},
      {"not c1 \xC2\xA0", "not c1 \xC2\xA0"},
      {"\\x41 stays as written", "\\\\x41 stays as written"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedText(c.text), c.escaped) << c.text;
}

TEST(Output, EscapedLinesReadBackExactly) {
  const std::vector<std::vector<std::string>> rows = {
      {"one"},
      {"", "", ""},
      {"tab\tin", "line\nend", "cr\r", "\\", "\\t literally"},
      {std::string("\0\x01\x1f\x7f", 4), "\xC2\x85", "ok ünïcode"},
  };
  for (const auto& row : rows) {
    const std::string line = RowLine(row, OutputFormat::kEscaped);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(pik_test::ReadEscapedLine(line), row) << line;
  }
}

TEST(Output, RawAndJson) {
  const std::vector<std::string> row = {"a\tb", "say \"hi\"\n", std::string("\x01", 1)};
  EXPECT_EQ(RowLine(row, OutputFormat::kRaw), "a\tb\tsay \"hi\"\n\t\x01\n");
  EXPECT_EQ(RowLine(row, OutputFormat::kJson), "[\"a\\tb\",\"say \\\"hi\\\"\\n\",\"\\u0001\"]\n");
}

// The control's 16-bit texts go out a part at a time: the same line as
// their UTF-8 whole, whichever unit a part ends at (a pair of surrogates,
// a C1 character), and a lone surrogate as U+FFFD.
TEST(Output, SixteenBitTextsInPartsMakeTheSameLine) {
  constexpr std::size_t kAround = std::size_t{1} << 16;
  const std::u16string pair = u"\U0001F600", c1 = u"\u0085";
  for (std::size_t at = kAround - 3; at <= kAround + 2; ++at) {
    for (const std::u16string& special : {pair, c1, std::u16string(1, u'\xD800')}) {
      std::u16string text(at, u'a');
      text += special;
      text += u"\t end";
      const std::vector<std::string> utf8 = {rt::ToUtf8(text), "next"};
      for (OutputFormat f : {OutputFormat::kEscaped, OutputFormat::kRaw, OutputFormat::kJson}) {
        std::string line;
        WriteRowLine({std::u16string_view(text), std::string_view("next")}, f,
                     [&line](std::string_view part) { line += part; });
        EXPECT_TRUE(line == RowLine(utf8, f)) << "a special character after " << at << " units";
      }
    }
  }
}

}  // namespace
}  // namespace pik_app
