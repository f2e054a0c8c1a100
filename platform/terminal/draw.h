// Drawing a frame for the taken screen (canvas.h): texts and glyphs at a cell with a style,
// frames with a title and a close box, push buttons.
#pragma once

#include <string>

#include "platform/terminal/canvas.h"
#include "platform/terminal/cells.h"

namespace terminal {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// `r` cut to `clip`.
Rect Intersect(const Rect& r, const Rect& clip);

// The size in cells of the frame being drawn: the screen's, or the inline
// region's.
int ScreenColumns();
int ScreenRows();

void Put(int y, int x, const std::wstring& s, Style style = kPlain);
void Blank(int y, int x, int n, Style style = kPlain);
// Glyphs with `style`; marked ones with `markStyle` added.
void PutGlyphs(int y, int x, const Glyphs& glyphs, Style style, Style markStyle);

// A frame around `r` with `title` in its top row and a close box "[X]" at
// its right end, where it finds room; `closeBox` is set to where that went
// (empty when it did not fit). Clears the inside.
void DrawFrame(const Rect& r, const rt::Text& title, Rect* closeBox);
// A vertical scroll bar: a track of `track` cells from (x, y) with a thumb
// of `thumb` cells from `at`.
void DrawScrollBar(int x, int y, int track, int at, int thumb);

// A new frame, blank, for the screen that is taken; and that frame put out
// on it (screen.h).
void ClearScreen();
void ShowScreen();

}  // namespace terminal
