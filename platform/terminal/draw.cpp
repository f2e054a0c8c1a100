#include "platform/terminal/draw.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>

namespace terminal {

namespace {

attr_t Attr(Style s) {
  attr_t a = A_NORMAL;
  if (s & kBold) a |= A_BOLD;
  if (s & kUnderline) a |= A_UNDERLINE;
  if (s & kReverse) a |= A_REVERSE;
  if (s & kDim) a |= A_DIM;
  return a;
}

constexpr wchar_t kCloseBox[] = L"[X]";
constexpr int kCloseBoxCells = 3;

}  // namespace

Rect Intersect(const Rect& r, const Rect& clip) {
  int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  int x1 = std::min(r.x + r.w, clip.x + clip.w), y1 = std::min(r.y + r.h, clip.y + clip.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

int ScreenColumns() { return COLS; }
int ScreenRows() { return LINES; }

void Put(int y, int x, const std::wstring& s, Style style) {
  if (s.empty()) return;
  attr_set(Attr(style), 0, nullptr);
  mvaddnwstr(y, x, s.c_str(), static_cast<int>(s.size()));
  attr_set(A_NORMAL, 0, nullptr);
}

void Blank(int y, int x, int n, Style style) {
  if (n > 0) Put(y, x, std::wstring(static_cast<std::size_t>(n), L' '), style);
}

void PutGlyphs(int y, int x, const Glyphs& glyphs, Style style, Style markStyle) {
  // In runs of one style, each from the cell where it starts.
  std::size_t i = 0;
  while (i < glyphs.size()) {
    const bool mark = glyphs[i].mark;
    std::wstring run;
    int width = 0;
    std::size_t j = i;
    for (; j < glyphs.size() && (glyphs[j].mark == mark || glyphs[j].width == 0); ++j) {
      run.push_back(static_cast<wchar_t>(glyphs[j].c));
      width += glyphs[j].width;
    }
    Put(y, x, run, mark ? style | markStyle : style);
    x += width;
    i = j;
  }
}

void DrawFrame(const Rect& r, const rt::Text& title, Rect* closeBox) {
  *closeBox = {};
  if (r.w < 2 || r.h < 2) return;
  for (int y = r.y + 1; y < r.y + r.h - 1; ++y) Blank(y, r.x + 1, r.w - 2);
  attr_set(A_NORMAL, 0, nullptr);
  mvaddch(r.y, r.x, ACS_ULCORNER);
  mvhline(r.y, r.x + 1, ACS_HLINE, r.w - 2);
  mvaddch(r.y, r.x + r.w - 1, ACS_URCORNER);
  mvvline(r.y + 1, r.x, ACS_VLINE, r.h - 2);
  mvvline(r.y + 1, r.x + r.w - 1, ACS_VLINE, r.h - 2);
  mvaddch(r.y + r.h - 1, r.x, ACS_LLCORNER);
  mvhline(r.y + r.h - 1, r.x + 1, ACS_HLINE, r.w - 2);
  mvaddch(r.y + r.h - 1, r.x + r.w - 1, ACS_LRCORNER);
  int titleEnd = r.x + r.w - 1;
  if (r.w >= 2 * kCloseBoxCells + 1) {
    *closeBox = {r.x + r.w - 1 - kCloseBoxCells, r.y, kCloseBoxCells, 1};
    Put(r.y, closeBox->x, kCloseBox);
    titleEnd = closeBox->x - 1;
  }
  const int room = titleEnd - (r.x + 2);
  if (room > 2 && !title.empty()) Put(r.y, r.x + 2, L" " + FitUtf16(title, room - 2, false, true) + L" ", kBold);
}

void DrawScrollBar(int x, int y, int track, int at, int thumb) {
  for (int i = 0; i < track; ++i) {
    if (i >= at && i < at + thumb) {
      Blank(y + i, x, 1, kReverse);
    } else {
      attr_set(A_NORMAL, 0, nullptr);
      mvaddch(y + i, x, ACS_CKBOARD);
    }
  }
}

void ClearScreen() { erase(); }
void ShowScreen() { refresh(); }

}  // namespace terminal
