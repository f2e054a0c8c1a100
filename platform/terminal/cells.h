// Twips to character cells, and texts cut to a number of cells.
//
// The scale is fixed: a cell is 120 twips wide and 240 twips high (12
// characters and 6 lines to the inch, the classic elite type grid). Every
// length becomes whole cells by cutting off the fraction, so that edges that
// meet in twips meet in cells too.
#pragma once

#include <string>
#include <string_view>

#include "runtime/rt.h"

namespace terminal {

inline constexpr float kTwipsPerColumn = 120;
inline constexpr float kTwipsPerRow = 240;

// Whole cells in a length; never below 0.
int ColumnsOf(float twips);
int RowsOf(float twips);
// A list column's width in cells: 0 stays 0 (the column is hidden), any
// positive width takes at least one cell.
int ColumnCells(float twips);

// A text made ready for the screen: at most `cells` columns wide, padded
// with blanks to exactly `cells` when `pad` is set. Characters the terminal
// cannot show (control characters, unprintable ones) become '?'; a double-
// width character that does not fit whole is left out.
std::wstring FitUtf16(std::u16string_view text, int cells, bool pad = true);
std::wstring FitUtf8(std::string_view text, int cells, bool pad = true);
// The number of cells a text takes on the screen.
int CellWidth(std::u16string_view text);

// Code points of a text; malformed sequences give U+FFFD.
std::u32string CodePoints(std::u16string_view text);
std::u32string CodePointsUtf8(std::string_view text, std::size_t limit = std::string_view::npos);

}  // namespace terminal
