/*
 * Turns a row's fields into one line of text and hands it to a sink piece by piece. WriteRowLine
 * places the separators and sends each field through ForEachPart, whose UTF-8 parts go straight to
 * the sink or through one of the two escapers. The functions that return a string use the same
 * code with a sink that appends. A piece may point into a buffer that is soon reused, so a sink
 * must use or copy it before returning.
 */
#include "apps/pik/output.h"

#include <algorithm>
#include <cstdio>

#include "runtime/rt.h"

namespace pik_app {

namespace {

constexpr unsigned char kDel = 0x7F;
// UTF-8 of U+0080..U+009F: the lead byte C2 and a second byte 80..9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80, kC1Last = 0x9F;
constexpr unsigned char kFirstPrintable = 0x20;
// 16-bit units made into UTF-8 at a time: a part small beside any long
// value, large enough that the parts cost nothing.
constexpr std::size_t kPartUnits = std::size_t{1} << 16;
constexpr char16_t kHighFirst = 0xD800, kHighLast = 0xDBFF;
constexpr std::size_t kEscapeChars = 8;

void Hex(const LineSink& out, unsigned char c) {
  char buf[kEscapeChars];
  const int n = std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out(std::string_view(buf, static_cast<std::size_t>(n)));
}

// Runs of bytes that need no escape go out as they are, in one part.
void WriteEscaped(std::string_view text, const LineSink& out) {
  // Start of the bytes not yet sent. For "a", tab, "b": the tab at 1 sends "a", then \t, and sets
  // `run` to 2; the last flush sends "b".
  std::size_t run = 0;
  auto flush = [&](std::size_t i) {
    if (i > run) out(text.substr(run, i - run));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* named = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
    // U+0085, bytes C2 85, becomes \xC2\x85, while C2 A9 is a printable character and passes. The
    // length test keeps a C2 at the very end from reading past the text.
    const bool c1 = c == kC1Lead && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= kC1First &&
                    static_cast<unsigned char>(text[i + 1]) <= kC1Last;
    if (named == nullptr && c >= kFirstPrintable && c != kDel && !c1) continue;
    flush(i);
    if (named != nullptr) {
      out(named);
    } else {
      Hex(out, c);
      // Steps over the second byte too, so that `run` restarts after the whole character.
      if (c1) Hex(out, static_cast<unsigned char>(text[++i]));
    }
    run = i + 1;
  }
  flush(text.size());
}

void WriteJsonString(std::string_view text, const LineSink& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* named = c == '"'    ? "\\\""
                        : c == '\\' ? "\\\\"
                        : c == '\b' ? "\\b"
                        : c == '\f' ? "\\f"
                        : c == '\n' ? "\\n"
                        : c == '\r' ? "\\r"
                        : c == '\t' ? "\\t"
                                    : nullptr;
    // JSON requires escapes only for the quote, the backslash and bytes below 20, so DEL and the
    // C1 range go out unchanged here, unlike in WriteEscaped.
    if (named == nullptr && c >= kFirstPrintable) continue;
    if (i > run) out(text.substr(run, i - run));
    if (named != nullptr) {
      out(named);
    } else {
      char buf[kEscapeChars];
      const int n = std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    run = i + 1;
  }
  if (text.size() > run) out(text.substr(run));
}

// The field's UTF-8 to `write`, in parts that end between characters, so
// that no escape sees half of one.
template <class Write>
void ForEachPart(const FieldText& field, Write&& write) {
  if (const auto* bytes = std::get_if<std::string_view>(&field)) {
    write(*bytes);
    return;
  }
  const std::u16string_view text = std::get<std::u16string_view>(field);
  std::string part;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.size(), at + kPartUnits);
    // A pair split at the boundary moves whole to the next part: with a high surrogate at unit
    // 65535, this part ends at 65535 instead of 65536. At the end of the text nothing is held
    // back; otherwise a lone last surrogate would leave `end` equal to `at` and the loop would
    // never finish.
    if (end < text.size() && text[end - 1] >= kHighFirst && text[end - 1] <= kHighLast) --end;
    part.clear();
    rt::AppendUtf8(part, text.substr(at, end - at));
    write(std::string_view(part));
    at = end;
  }
}

// The fields are views into `texts`, which must outlive them.
std::vector<FieldText> Fields(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

std::string Collected(const std::vector<FieldText>& fields, OutputFormat format) {
  std::string line;
  WriteRowLine(fields, format, [&line](std::string_view part) { line += part; });
  return line;
}

}  // namespace

void WriteRowLine(const std::vector<FieldText>& texts, OutputFormat format, const LineSink& sink) {
  // A row without fields gives "[]" here and an empty line in the other formats.
  if (format == OutputFormat::kJson) {
    sink("[");
    for (std::size_t i = 0; i < texts.size(); ++i) {
      sink(i > 0 ? ",\"" : "\"");
      ForEachPart(texts[i], [&sink](std::string_view part) { WriteJsonString(part, sink); });
      sink("\"");
    }
    sink("]\n");
    return;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) sink("\t");
    if (format == OutputFormat::kRaw) ForEachPart(texts[i], sink);
    else ForEachPart(texts[i], [&sink](std::string_view part) { WriteEscaped(part, sink); });
  }
  sink("\n");
}

std::string EscapedText(const std::string& text) {
  std::string out;
  // Only a lower bound, since each escape is longer than what it replaces.
  out.reserve(text.size());
  WriteEscaped(text, [&out](std::string_view part) { out += part; });
  return out;
}

std::string JsonLine(const std::vector<std::string>& texts) {
  return Collected(Fields(texts), OutputFormat::kJson);
}

std::string RowLine(const std::vector<std::string>& texts, OutputFormat format) {
  return Collected(Fields(texts), format);
}

}  // namespace pik_app
