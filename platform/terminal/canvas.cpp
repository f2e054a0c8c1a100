/*
 * Keeps a frame as one row-by-row array of cells and writes text and line characters into it.
 * Reset sets the size and must come first, since a new canvas has no cells. Put and PutLine clear
 * each target through Split, so no half of a double-width character is left alone.
 */
#include "platform/terminal/canvas.h"

#include <algorithm>

#include "platform/terminal/cells.h"

namespace terminal {

namespace {
constexpr wchar_t kUnshowable = L'?';
}  // namespace

void Canvas::Reset(int columns, int rows) {
  columns_ = std::max(0, columns);
  rows_ = std::max(0, rows);
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), Cell{});
}

void Canvas::Split(int y, int x) {
  Cell& c = cells_[Index(y, x)];
  if (c.width == 0 && x > 0) cells_[Index(y, x - 1)] = Cell{};
  else if (c.width == 2 && x + 1 < columns_) cells_[Index(y, x + 1)] = Cell{};
  // This also drops the cell's line mark, which Put does not clear itself.
  c = Cell{};
}

void Canvas::Put(int y, int x, std::wstring_view text, Style style) {
  if (y < 0 || y >= rows_) return;
  int last = -1;  // the cell a combining mark joins
  for (wchar_t ch : text) {
    int w = CodePointWidth(static_cast<char32_t>(ch));
    if (w == 0) {
      if (last >= 0) cells_[Index(y, last)].text.push_back(ch);
      continue;
    }
    if (w < 0) {
      ch = kUnshowable;
      w = 1;
    }
    // Left of the edge nothing is drawn: a double-width character at -1 is skipped whole, and the
    // next one lands in column 1.
    if (x < 0) {
      x += w;
      continue;
    }
    if (x + w > columns_) break;
    Split(y, x);
    // The right half may cover the start of another double-width character, whose own right half
    // must go too.
    if (w == 2) Split(y, x + 1);
    Cell& c = cells_[Index(y, x)];
    c.text.assign(1, ch);
    c.width = static_cast<std::uint8_t>(w);
    c.style = style;
    if (w == 2) {
      Cell& right = cells_[Index(y, x + 1)];
      right.text.clear();
      right.width = 0;
      right.style = style;
    }
    last = x;
    x += w;
  }
}

void Canvas::PutLine(int y, int x, Line line, Style style) {
  if (y < 0 || y >= rows_ || x < 0 || x >= columns_) return;
  Split(y, x);
  Cell& c = cells_[Index(y, x)];
  c.text.assign(1, LineCharacter(line));
  c.style = style;
  c.line = line;
}

wchar_t LineCharacter(Line line) {
  switch (line) {
    case Line::kUpperLeft: return L'\u250C';
    case Line::kUpperRight: return L'\u2510';
    case Line::kLowerLeft: return L'\u2514';
    case Line::kLowerRight: return L'\u2518';
    case Line::kHorizontal: return L'\u2500';
    case Line::kVertical: return L'\u2502';
    case Line::kShade: return L'\u2592';
    case Line::kNone: break;
  }
  return L' ';
}

}  // namespace terminal
