#include "platform/terminal/cells.h"

#include <cmath>
#include <cwchar>

namespace terminal {

namespace {

int Cells(float twips, float per) {
  if (!(twips > 0)) return 0;  // also NaN
  // A hair of slack so that 7000 / 120 * 120 lands on its cell, not below.
  const double cells = std::floor(static_cast<double>(twips) / per + 1e-4);
  return cells >= kMaxCells ? kMaxCells : static_cast<int>(cells);
}

// A glyph as shown: unshowable code points become '?'.
Glyph Shown(char32_t c, bool mark) {
  int w = CodePointWidth(c);
  if (w < 0) c = U'?', w = 1;
  return {c, static_cast<std::uint8_t>(w), mark};
}

}  // namespace

int ColumnsOf(float twips) { return Cells(twips, kTwipsPerColumn); }
int RowsOf(float twips) { return Cells(twips, kTwipsPerRow); }
int ColumnCells(float twips) {
  if (!(twips > 0)) return 0;
  int n = ColumnsOf(twips);
  return n < 1 ? 1 : n;
}
float TwipsForColumns(int cells) { return static_cast<float>(cells < 0 ? 0 : cells) * kTwipsPerColumn; }
float TwipsForRows(int rows) { return static_cast<float>(rows < 0 ? 0 : rows) * kTwipsPerRow; }

bool IsInvisibleFormat(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x061C, 0x061C},    // Arabic letter mark
      {0x180E, 0x180E},    // Mongolian vowel separator
      {0x200B, 0x200B},    // zero width space
      {0x200E, 0x200F},    // left-to-right and right-to-left marks
      {0x202A, 0x202E},    // embeddings, pop, overrides
      {0x2060, 0x2064},    // word joiner, invisible operators
      {0x2066, 0x206F},    // isolates, deprecated format characters
      {0xFEFF, 0xFEFF},    // zero width no-break space, byte order mark
      {0xFFF9, 0xFFFB},    // interlinear annotation
      {0xE0001, 0xE0001},  // language tag
      {0xE0020, 0xE007F},  // tag characters
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

int CodePointWidth(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || IsInvisibleFormat(c)) return -1;
  if (c < 0x7F) return 1;
  return ::wcwidth(static_cast<wchar_t>(c));
}

std::string_view ShownPart(std::string_view stored) {
  if (stored.size() <= kShownCellChars) return stored;  // never more characters than bytes
  constexpr unsigned char kFollowMask = 0xC0, kFollow = 0x80;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if ((static_cast<unsigned char>(stored[i]) & kFollowMask) != kFollow && chars++ == kShownCellChars)
      return stored.substr(0, i);
  return stored;
}

std::size_t CodePointsFor(int cells) {
  // A cell takes at least one code point, so no more than that many (and a
  // few combining marks) are ever needed; long texts are not decoded whole.
  return static_cast<std::size_t>(cells < 0 ? 0 : cells) * 4 + 8;
}

Glyphs FitGlyphs(const std::u32string& cps, int cells, bool ellipsis, const std::vector<bool>* marks, bool more) {
  Glyphs out;
  if (cells <= 0) return out;
  int used = 0;
  std::size_t i = 0;
  for (; i < cps.size(); ++i) {
    const Glyph g = Shown(cps[i], marks != nullptr && i < marks->size() && (*marks)[i]);
    if (g.width == 0) {
      // A combining mark joins the character before it, if one was kept.
      if (!out.empty()) out.push_back(g);
      continue;
    }
    if (used + g.width > cells) break;
    out.push_back(g);
    used += g.width;
  }
  if ((i == cps.size() && !more) || !ellipsis) return out;
  // Cut short: take back characters, each with its combining marks, until
  // the ellipsis has its cell.
  while (used > cells - 1 && !out.empty()) {
    while (!out.empty() && out.back().width == 0) out.pop_back();
    if (out.empty()) break;
    used -= out.back().width;
    out.pop_back();
  }
  out.push_back({kEllipsis, 1, false});
  return out;
}

Glyphs SliceGlyphs(const Glyphs& glyphs, int skip, int cells) {
  Glyphs out;
  int x = 0, used = 0;
  bool keeping = false;  // whether the last base glyph was kept
  for (const Glyph& g : glyphs) {
    if (g.width == 0) {
      if (keeping) out.push_back(g);
      continue;
    }
    const int start = x;
    x += g.width;
    keeping = false;
    if (x <= skip) continue;
    if (start < skip) {
      // The right half of a wide glyph: a blank in its place.
      if (used < cells) out.push_back({U' ', 1, g.mark}), ++used;
      continue;
    }
    if (used + g.width > cells) {
      if (used < cells) out.push_back({U' ', 1, g.mark}), ++used;
      break;
    }
    out.push_back(g);
    used += g.width;
    keeping = true;
  }
  return out;
}

int GlyphsWidth(const Glyphs& glyphs) {
  int w = 0;
  for (const Glyph& g : glyphs) w += g.width;
  return w;
}

std::wstring ToWide(const Glyphs& glyphs) {
  std::wstring s;
  s.reserve(glyphs.size());
  for (const Glyph& g : glyphs) s.push_back(static_cast<wchar_t>(g.c));
  return s;
}

std::u32string CodePoints(std::u16string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const rt::Decoded d = rt::DecodeUtf16(t, i);
    out.push_back(d.codePoint);
    i += d.length;
  }
  return out;
}

rt::Decoded DecodeStored(std::string_view bytes, std::size_t at) {
  rt::Decoded d = rt::DecodeUtf8(bytes, at, true);
  if (d.codePoint >= 0xD800 && d.codePoint <= 0xDFFF) d.codePoint = rt::kReplacementCharacter;
  return d;
}

std::u32string CodePointsUtf8(std::string_view s, std::size_t limit, bool* cut) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < limit) {
    const rt::Decoded d = DecodeStored(s, i);
    out.push_back(d.codePoint);
    i += d.length;
  }
  if (cut != nullptr) *cut = i < s.size();
  return out;
}

namespace {
std::wstring Padded(const Glyphs& g, int cells, bool pad) {
  std::wstring s = ToWide(g);
  const int used = GlyphsWidth(g);
  if (pad && cells > used) s.append(static_cast<std::size_t>(cells - used), L' ');
  return s;
}
}  // namespace

std::wstring FitUtf16(std::u16string_view text, int cells, bool pad, bool ellipsis) {
  return Padded(FitGlyphs(CodePoints(text), cells, ellipsis), cells, pad);
}

std::wstring FitUtf8(std::string_view text, int cells, bool pad, bool ellipsis) {
  bool cut = false;
  std::u32string cps = CodePointsUtf8(text, CodePointsFor(cells), &cut);
  return Padded(FitGlyphs(cps, cells, ellipsis, nullptr, cut), cells, pad);
}

int CellWidth(std::u16string_view text) {
  int used = 0;
  for (char32_t c : CodePoints(text)) {
    const int w = CodePointWidth(c);
    used += w < 0 ? 1 : w;
  }
  return used;
}

int CellWidthUtf8(std::string_view text) {
  int used = 0;
  for (std::size_t i = 0; i < text.size() && used < kMaxCells;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {  // the common case
      ++used, ++i;
      continue;
    }
    const rt::Decoded d = DecodeStored(text, i);
    const int w = CodePointWidth(d.codePoint);
    used += w < 0 ? 1 : w;
    i += d.length;
  }
  return used;
}

}  // namespace terminal
