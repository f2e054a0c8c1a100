// What a frame shows, cell by cell, before it goes to the terminal: each
// cell's character (with the combining marks that join it), its width and
// its style. The drawing functions (draw.h) write here; the screen puts
// the frame out, through ncurses on the whole screen or by its own
// sequences in an inline region (region.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// Styles, combined with |.
using Style = unsigned;
inline constexpr Style kPlain = 0;
inline constexpr Style kBold = 1;
inline constexpr Style kUnderline = 2;
inline constexpr Style kReverse = 4;
inline constexpr Style kDim = 8;

// The line-drawing characters of frames and scroll bars, which the whole
// screen draws with the terminal's own line set.
enum class Line : std::uint8_t {
  kNone,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kHorizontal,
  kVertical,
  kShade
};

struct Cell {
  std::wstring text = L" ";  // empty in the right half of a double-width character
  std::uint8_t width = 1;    // 2: a double-width character starts here; 0: its right half
  Style style = kPlain;
  Line line = Line::kNone;
  bool operator==(const Cell&) const = default;
};

class Canvas {
 public:
  // Every cell blank, at this size.
  void Reset(int columns, int rows);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const Cell& At(int y, int x) const { return cells_[Index(y, x)]; }

  // Characters from (y, x) on, as far as the row goes (no wrapping): a
  // combining mark joins the character before it, one that the terminal
  // cannot show becomes '?', a double-width character that does not fit
  // whole is left out. What it overwrites half of becomes blank.
  void Put(int y, int x, std::wstring_view text, Style style);
  void PutLine(int y, int x, Line line, Style style);

  bool operator==(const Canvas&) const = default;

 private:
  std::size_t Index(int y, int x) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x);
  }
  // Makes the cell at (y, x) a whole one: the other half of a double-width
  // character it belongs to becomes blank.
  void Split(int y, int x);

  int columns_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
};

// The character a line-drawing cell shows where the terminal's line set is
// not used.
wchar_t LineCharacter(Line line);

}  // namespace terminal
