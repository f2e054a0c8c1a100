/*
 * Draws by writing cells into the frame of the current screen, which is looked up anew on each
 * call, so callers pass only positions and styles. A picture starts with ClearScreen, is built up
 * by the drawing calls and goes out with ShowScreen. Where two calls touch the same cell the later
 * one counts, which is how a title and close box end up on top of a frame's border.
 */
#include "platform/terminal/draw.h"

#include <algorithm>

#include "platform/terminal/screen.h"

namespace terminal {

namespace {

constexpr wchar_t kCloseBox[] = L"[X]";
constexpr int kCloseBoxCells = 3;

// The frame of the screen that is taken; with none, an empty one that
// takes nothing.
Canvas& Frame() {
  static Canvas none;
  Screen* s = Screen::Current();
  return s != nullptr ? s->Frame() : none;
}

void HorizontalLine(int y, int x, int n) {
  for (int i = 0; i < n; ++i) Frame().PutLine(y, x + i, Line::kHorizontal, kPlain);
}

void VerticalLine(int y, int x, int n) {
  for (int i = 0; i < n; ++i) Frame().PutLine(y + i, x, Line::kVertical, kPlain);
}

}  // namespace

// Without overlap the size is 0, never negative: x 0, w 5 against x 8, w 4 gives x0 = 8, x1 = 5
// and so w = 0.
Rect Intersect(const Rect& r, const Rect& clip) {
  int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  int x1 = std::min(r.x + r.w, clip.x + clip.w), y1 = std::min(r.y + r.h, clip.y + clip.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

int ScreenColumns() { return Frame().Columns(); }
int ScreenRows() { return Frame().Rows(); }

void Put(int y, int x, const std::wstring& s, Style style) { Frame().Put(y, x, s, style); }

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
    // A zero-width glyph stays in the run whatever its own mark says, since it must be written
    // together with the character it joins.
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
  Canvas& f = Frame();
  f.PutLine(r.y, r.x, Line::kUpperLeft, kPlain);
  HorizontalLine(r.y, r.x + 1, r.w - 2);
  f.PutLine(r.y, r.x + r.w - 1, Line::kUpperRight, kPlain);
  VerticalLine(r.y + 1, r.x, r.h - 2);
  VerticalLine(r.y + 1, r.x + r.w - 1, r.h - 2);
  f.PutLine(r.y + r.h - 1, r.x, Line::kLowerLeft, kPlain);
  HorizontalLine(r.y + r.h - 1, r.x + 1, r.w - 2);
  f.PutLine(r.y + r.h - 1, r.x + r.w - 1, Line::kLowerRight, kPlain);
  int titleEnd = r.x + r.w - 1;
  if (r.w >= 2 * kCloseBoxCells + 1) {
    *closeBox = {r.x + r.w - 1 - kCloseBoxCells, r.y, kCloseBoxCells, 1};
    Put(r.y, closeBox->x, kCloseBox);
    titleEnd = closeBox->x - 1;
  }
  // The title keeps a blank on each side and a cell of line before the close box. With r.x = 0 and
  // r.w = 20 the box starts at 16, titleEnd is 15 and room is 13, so the text gets 11 cells.
  const int room = titleEnd - (r.x + 2);
  if (room > 2 && !title.empty()) Put(r.y, r.x + 2, L" " + FitUtf16(title, room - 2, false, true) + L" ", kBold);
}

void DrawScrollBar(int x, int y, int track, int at, int thumb) {
  for (int i = 0; i < track; ++i) {
    // The thumb position counts from the top of the track, and thumb cells past its end are not
    // drawn.
    if (i >= at && i < at + thumb) Blank(y + i, x, 1, kReverse);
    else Frame().PutLine(y + i, x, Line::kShade, kPlain);
  }
}

void ClearScreen() {
  if (Screen* s = Screen::Current()) s->BeginFrame();
}

void ShowScreen() {
  if (Screen* s = Screen::Current()) s->ShowFrame();
}

}  // namespace terminal
