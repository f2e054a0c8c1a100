// An inline region: a number of the terminal's lines from the cursor's
// line down, where frames are drawn without taking the screen. Nothing
// but relative moves (carriage return, cursor up, down, forward and back),
// style changes and erasures within the region: no absolute position, no
// alternate screen, no clearing of the screen, so that what is above the
// region and the scrollback stay as they were.
//
// The region is made by new lines from the start of the cursor's line
// (near the bottom the terminal scrolls, which moves the lines above into
// the scrollback, as the shell itself would) and the cursor goes back up
// to its top. A frame then changes only the cells that differ from the
// one before. Closing clears the region (and the screen below it) and
// leaves the cursor at the start of its top line, where it was found.
//
// The sequences are ECMA-48's, which every terminal that can move its
// cursor knows. Each call gives the bytes to write.
#pragma once

#include <string>

#include "platform/terminal/canvas.h"

namespace terminal {

class Region {
 public:
  // Makes a region of `rows` lines (at least one) and `columns` cells and
  // hides the cursor.
  std::string Open(int rows, int columns);
  // From what the region shows to `frame`, which is the region's size.
  std::string Paint(const Canvas& frame);
  // Clears `lines` lines from the region's top down (as many as there are
  // below it; by default the region's), line by line: a terminal may take
  // an erasure to the end of the screen from its top left corner for
  // clearing the screen, which pushes it into the scrollback. The cursor
  // then at the start of the region's top line, shown.
  std::string Close(int lines = 0);

  bool IsOpen() const { return open_; }
  int Rows() const { return shown_.Rows(); }
  int Columns() const { return shown_.Columns(); }

 private:
  void MoveTo(std::string& out, int y, int x);
  void SetStyle(std::string& out, Style style);

  Canvas shown_;        // what the region shows
  bool known_ = false;  // false: shown_ is not known, every cell is drawn
  bool open_ = false;
  int row_ = 0, col_ = 0;  // the cursor, in the region
  Style style_ = kPlain;
  bool styleKnown_ = false;
};

}  // namespace terminal
