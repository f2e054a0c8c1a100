// The printed row: the escaped default, raw texts, JSON.
#include <gtest/gtest.h>

#include <optional>

#include "apps/pik/output.h"

namespace pik_app {
namespace {

// A reader of the escaped form, as a script would write one: the fields of
// a line, or nullopt for what the escaping never writes.
std::optional<std::vector<std::string>> ReadEscaped(const std::string& line) {
  if (line.empty() || line.back() != '\n') return std::nullopt;
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::nullopt;  // a control character escaped nothing
    } else if (c != '\\') {
      fields.back() += c;
    } else if (i + 2 < line.size()) {
      const char e = line[++i];
      if (e == '\\') fields.back() += '\\';
      else if (e == 't') fields.back() += '\t';
      else if (e == 'n') fields.back() += '\n';
      else if (e == 'r') fields.back() += '\r';
      else if (e == 'x' && i + 3 < line.size()) {
        fields.back() += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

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
    EXPECT_EQ(ReadEscaped(line), row) << line;
  }
}

TEST(Output, RawAndJson) {
  const std::vector<std::string> row = {"a\tb", "say \"hi\"\n", std::string("\x01", 1)};
  EXPECT_EQ(RowLine(row, OutputFormat::kRaw), "a\tb\tsay \"hi\"\n\t\x01\n");
  EXPECT_EQ(RowLine(row, OutputFormat::kJson), "[\"a\\tb\",\"say \\\"hi\\\"\\n\",\"\\u0001\"]\n");
}

}  // namespace
}  // namespace pik_app
