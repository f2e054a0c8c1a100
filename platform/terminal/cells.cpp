#include "platform/terminal/cells.h"

#include <cmath>
#include <cwchar>

namespace terminal {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

int Cells(float twips, float per) {
  if (!(twips > 0)) return 0;  // also NaN
  // A hair of slack so that 7000 / 120 * 120 lands on its cell, not below.
  return static_cast<int>(std::floor(twips / per + 1e-4f));
}

// Width of one code point on the screen; -1 for one that cannot be shown.
int Width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
  if (c < 0x7F) return 1;
  return ::wcwidth(static_cast<wchar_t>(c));
}

std::wstring Fit(const std::u32string& cps, int cells, bool pad) {
  std::wstring out;
  int used = 0;
  for (char32_t c : cps) {
    int w = Width(c);
    if (w < 0) c = U'?', w = 1;
    if (w == 0) {
      // A combining mark joins the character before it, if one was kept.
      if (!out.empty()) out.push_back(static_cast<wchar_t>(c));
      continue;
    }
    if (used + w > cells) break;
    out.push_back(static_cast<wchar_t>(c));
    used += w;
  }
  if (pad) out.append(static_cast<std::size_t>(cells > used ? cells - used : 0), L' ');
  return out;
}
}  // namespace

int ColumnsOf(float twips) { return Cells(twips, kTwipsPerColumn); }
int RowsOf(float twips) { return Cells(twips, kTwipsPerRow); }
int ColumnCells(float twips) {
  if (!(twips > 0)) return 0;
  int n = ColumnsOf(twips);
  return n < 1 ? 1 : n;
}

std::u32string CodePoints(std::u16string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    char16_t u = t[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (t[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::u32string CodePointsUtf8(std::string_view s, std::size_t limit) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < limit) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t n;
    char32_t c;
    if ((b & 0xE0) == 0xC0) n = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 3, c = b & 0x07;
    else n = 0, c = kReplacement;
    bool ok = n > 0 && i + n < s.size();
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(c);
    i += n + 1;
  }
  return out;
}

std::wstring FitUtf16(std::u16string_view text, int cells, bool pad) {
  return Fit(CodePoints(text), cells, pad);
}

std::wstring FitUtf8(std::string_view text, int cells, bool pad) {
  // A cell takes at least one code point, so no more than that many (and
  // their combining marks) are ever needed; long texts are not decoded whole.
  std::size_t limit = static_cast<std::size_t>(cells < 0 ? 0 : cells) * 4 + 8;
  return Fit(CodePointsUtf8(text, limit), cells, pad);
}

int CellWidth(std::u16string_view text) {
  int used = 0;
  for (char32_t c : CodePoints(text)) {
    int w = Width(c);
    used += w < 0 ? 1 : w;
  }
  return used;
}

}  // namespace terminal
