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
// to its top. Where the cursor is known to be after text (a prompt
// printed without a new line), the region starts on the next line, so
// that the text stays. A frame then changes only the cells that differ
// from the one before. Closing clears the region (and the screen below
// it) and leaves the cursor at the start of its top line: where it was
// found, or the start of the line below the text, where the shell's next
// line goes.
//
// Where the cursor was on the screen and the screen's height tell the
// screen row of the region's top, so that mouse reports, which carry the
// screen's rows, can be read as the region's.
//
// The sequences are ECMA-48's, which every terminal that can move its
// cursor knows. Each call gives the bytes to write.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal/canvas.h"
#include "platform/terminal/key_decoder.h"

namespace terminal {

class Region {
 public:
  // Where the cursor is, as the terminal answered, on a screen of
  // `screenRows` rows.
  struct Placement {
    CursorPosition cursor;
    int screenRows = 0;
  };
  // Makes a region of `rows` lines (at least one, at most the screen's)
  // and `columns` cells and hides the cursor; from the start of the
  // cursor's line, or where `at` says the cursor is after text, from the
  // next line.
  std::string Open(int rows, int columns, std::optional<Placement> at = std::nullopt);
  // From what the region shows to `frame`, which is the region's size.
  std::string Paint(const Canvas& frame);
  // Clears `lines` lines from the region's top down (as many as there are
  // below it; by default the region's), line by line: a terminal may take
  // an erasure to the end of the screen from its top left corner for
  // clearing the screen, which pushes it into the scrollback. The cursor
  // then at the start of the region's top line, shown.
  std::string Close(int lines = 0);

  bool IsOpen() const { return open_; }
  // Whether the region's place on the screen is known (Open had where
  // the cursor was).
  bool Placed() const { return top_.has_value(); }
  // A cell of the screen (from 0) as the region's: false when the place
  // is not known or the cell is outside the region.
  bool FromScreen(int& x, int& y) const;
  int Rows() const { return shown_.Rows(); }
  int Columns() const { return shown_.Columns(); }

 private:
  void MoveTo(std::string& out, int y, int x);
  void SetStyle(std::string& out, Style style);

  Canvas shown_;        // what the region shows
  bool known_ = false;  // false: shown_ is not known, every cell is drawn
  bool open_ = false;
  std::optional<int> top_;  // the screen row of the region's top line
  int row_ = 0, col_ = 0;   // the cursor, in the region
  Style style_ = kPlain;
  bool styleKnown_ = false;
};

}  // namespace terminal
