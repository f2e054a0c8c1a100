// Drawing a list: the header row, the rows in view with the filter's
// matches marked, the scroll bar and a notice line; and where each part
// went, for the mouse. The list's filter line, with the keys' help, is
// drawn where its window puts it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/terminal/draw.h"
#include "platform/terminal/list_view.h"

namespace terminal {

struct ListLayout {
  Rect header, rows, notice;
  Rect bar;         // the scroll bar's track; empty when there is none
  int thumbAt = 0;  // the thumb, in cells from the track's top
  int thumb = 0;
  std::vector<int> widths;  // each column's cells (0: hidden)
  int textX = 0;            // where the columns' cells start on the screen
  bool wide = false;        // the columns are wider than the list
};

struct ListLook {
  bool focused = false;
  bool fitColumns = false;           // widths fitted to the content
  const rt::Text* notice = nullptr;  // a line of its own; null or empty: none
};

ListLayout DrawList(List& list, const Rect& r, const ListLook& look);
// "Filter: " and what was typed, in the line `r`; at its right end how
// many rows the filter leaves and the keys that sort and scroll.
void DrawFilterLine(const List& list, const Rect& r, const ListLayout& layout);

// The column under screen column `x`, or -1.
std::int32_t ColumnAt(const ListLayout& layout, const List& list, int x);
// The first row in view that brings the thumb to screen row `y`.
std::int32_t TopForBar(const ListLayout& layout, const List& list, int y);

}  // namespace terminal
