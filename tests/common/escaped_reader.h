// A reader of pik's escaped output, as a script would write one: the fields
// of one line, or nullopt for anything the escaping never writes (a raw
// control character, an unknown escape, no line end).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pik_test {

inline std::optional<std::vector<std::string>> ReadEscapedLine(const std::string& line) {
  constexpr int kHexDigits = 2;
  if (line.empty() || line.back() != '\n') return std::nullopt;
  std::vector<std::string> fields(1);
  const std::size_t end = line.size() - 1;
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      fields.emplace_back();
    } else if (c < 0x20 || c == 0x7F) {
      return std::nullopt;
    } else if (c != '\\') {
      fields.back() += static_cast<char>(c);
    } else if (i + 1 < end) {
      const char e = line[++i];
      if (e == '\\') fields.back() += '\\';
      else if (e == 't') fields.back() += '\t';
      else if (e == 'n') fields.back() += '\n';
      else if (e == 'r') fields.back() += '\r';
      else if (e == 'x' && i + kHexDigits < end) {
        fields.back() += static_cast<char>(std::stoi(line.substr(i + 1, kHexDigits), nullptr, 16));
        i += kHexDigits;
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

}  // namespace pik_test
