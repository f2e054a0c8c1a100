/*
 * Builds the output line for a row as a string and writes to no stream. RowLine is the entry: a
 * JSON row goes whole to JsonLine, while the other formats are joined with tabs, each text passing
 * through EscapedText unless the format is raw. Texts are walked byte by byte, and no state is
 * kept between calls.
 */
#include "apps/pik/output.h"

#include <cstdio>

namespace pik_app {

namespace {

constexpr unsigned char kDel = 0x7F;
// UTF-8 of U+0080..U+009F: the lead byte C2 and a second byte 80..9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80, kC1Last = 0x9F;

void Hex(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

}  // namespace

std::string EscapedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since a negative char for bytes from 0x80 up would fall under the 0x20 test below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (c < 0x20 || c == kDel) {
      Hex(out, c);
    } else if (c == kC1Lead && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= kC1First &&
               static_cast<unsigned char>(text[i + 1]) <= kC1Last) {
      // U+0085, stored as C2 85, comes out as \xC2\x85; ++i takes the second byte along, or the
      // next round would copy it raw. C2 A9 lies past the range and is copied unchanged.
      Hex(out, c);
      Hex(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JsonLine(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    for (unsigned char c : texts[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
  }
  return out + "]\n";
}

std::string RowLine(const std::vector<std::string>& texts, OutputFormat format) {
  if (format == OutputFormat::kJson) return JsonLine(texts);
  std::string line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line += '\t';
    line += format == OutputFormat::kRaw ? texts[i] : EscapedText(texts[i]);
  }
  return line + '\n';
}

}  // namespace pik_app
