/*
 * Rebuilds ncurses's screen from a canvas: it is erased first, so blank cells need no write, and
 * the others go to their own row and column, lines as ACS characters and text as wide ones. No
 * refresh happens here.
 */
#include "platform/terminal/curses_frame.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <string>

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

// ncurses fills the table behind the ACS_ names when it starts, so they are looked up at run time
// and cannot be constants.
chtype LineSetCharacter(Line line) {
  switch (line) {
    case Line::kUpperLeft: return ACS_ULCORNER;
    case Line::kUpperRight: return ACS_URCORNER;
    case Line::kLowerLeft: return ACS_LLCORNER;
    case Line::kLowerRight: return ACS_LRCORNER;
    case Line::kHorizontal: return ACS_HLINE;
    case Line::kVertical: return ACS_VLINE;
    case Line::kShade: return ACS_CKBOARD;
    case Line::kNone: break;
  }
  return ' ';
}

}  // namespace

void CopyToCurses(const Canvas& frame) {
  erase();
  const Cell blank;
  for (int y = 0; y < frame.Rows(); ++y)
    for (int x = 0; x < frame.Columns(); ++x) {
      const Cell& c = frame.At(y, x);
      if (c.width == 0 || c == blank) continue;
      if (c.line != Line::kNone) {
        mvaddch(y, x, LineSetCharacter(c.line) | Attr(c.style));
        continue;
      }
      // A cchar_t takes at most CCHARW_MAX wide characters; combining marks beyond that are
      // dropped.
      std::wstring text = c.text.substr(0, CCHARW_MAX);
      cchar_t cc{};
      if (setcchar(&cc, text.c_str(), Attr(c.style), 0, nullptr) == OK) mvadd_wch(y, x, &cc);
    }
}

}  // namespace terminal
