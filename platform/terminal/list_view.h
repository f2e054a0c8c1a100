// The terminal's list view in report view: column headers, one row per
// item, at most one selected row, scrolling up and down and sideways, a
// filter typed by the user and a sort by a column.
//
// The filter narrows the rows shown to those in which every word of it
// (words are parted by blanks, letter case ignored) is found in some
// visible column; hidden (zero-width) columns never match. The sort orders
// the rows by one column: numbers by their value before texts, texts by
// their letters without case, empty cells last; again on the same column
// reverses it. Neither changes the rows themselves: the selection is a row
// of the list whatever is shown, and the row that is read back is whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/stored_list.h"
#include "runtime/export.h"

namespace terminal {

// Letter case as the filter and the sort ignore it: one code point for one,
// so that what matched in a folded text can be found again in the original.
char32_t Fold(char32_t c);
// A text of the generalized UTF-8 form folded, as the filter's index holds
// it (what is no character as U+FFFD).
std::string FoldUtf8(std::string_view text);
// Whether FoldUtf8(text) holds `foldedWord`; an ASCII text is searched in
// place, without being folded into a copy first.
PIK_API bool FoldedHolds(std::string_view text, std::string_view foldedWord);
// What a cell sorts by, as bytes: of two cells, the one whose key is less
// (bytes compared as unsigned, a key before the longer ones it begins) sorts
// first, and equal keys sort alike. The one statement of the sort's rule,
// for the list and for a source that sorts its rows the same way.
PIK_API std::string SortKeyOf(std::string_view cell);

// The most characters a filter holds: far more than anyone types, a bound
// for what a paste can make of it.
inline constexpr std::size_t kLongestFilter = std::size_t{1} << 20;

class PIK_API List : public platform::StoredList {
 public:
  using StoredList::StoredList;

  // What changes the rows or columns throws away what was worked out
  // from them.
  void ListItemsClear() override;
  void ColumnHeadersAdd(const rt::Text& text, float width) override;
  host::ListItem ListItemsAdd(const std::optional<rt::Text>& value) override;
  host::ListItem ListItemsAddRecord(const host::Record& record) override;
  void SwapRows(platform::ListRows& rows) override;

  // ---- what is shown: positions 0 .. Shown() - 1, each a row of the list
  std::int32_t Shown() const;
  std::int32_t RowAt(std::int32_t at) const;
  // The selected row's position, or -1 when it is not shown (or none).
  std::int32_t SelectedAt() const;

  // A row of the list, -1 for none; keeps the selection in view.
  void Select(std::int32_t row) override;
  void SelectAt(std::int32_t at);
  void SelectFirst() { SelectAt(Shown() > 0 ? 0 : -1); }
  void SelectLast() { SelectAt(Shown() - 1); }
  void MoveSelection(std::int32_t delta);  // from no selection: to the first shown row

  // The view: `page` item rows on the screen from position TopAt().
  std::int32_t TopAt() const { return top_; }
  void SetPage(int rows);
  int Page() const { return page_; }
  void Scroll(std::int32_t delta);  // moves the view, not the selection
  void ScrollTo(std::int32_t top);

  // Sideways, in cells: the first cell of the columns shown at the left,
  // always where a column starts.
  int LeftCell() const { return left_; }
  // One column on (+1) or back (-1); on only while columns at the right
  // are still out of view.
  void ScrollSideways(int step);
  // The column widths in cells and the list's room, as last drawn.
  void SetSideways(const std::vector<int>& widths, int room);

  // ---- the filter
  const std::u32string& Filter() const { return filter_; }
  // The selection stays on its row when that row is still shown, and goes
  // to the first shown row otherwise (none when no row is shown). A new
  // text puts the cursor at its end; the same text keeps it.
  void SetFilter(std::u32string filter);
  // Editing at the cursor, a position between characters (0 .. size), as a
  // shell's line editor does.
  std::size_t FilterCursor() const { return cursor_; }
  void TypeFilter(char32_t c) { InsertFilter(std::u32string(1, c)); }
  // Characters typed or pasted together, at the cursor, as one edit: the
  // rows are filtered once for all of them. The filter holds at most
  // kLongestFilter characters; what would go past that is left out.
  void InsertFilter(std::u32string_view text);
  void BackspaceFilter();
  void MoveFilterCursor(std::size_t at) { cursor_ = std::min(at, filter_.size()); }
  void DeleteFilterToStart();     // Ctrl+U: what comes before the cursor
  void DeleteFilterWordBefore();  // Ctrl+W: the word before the cursor, and the blanks after it
  // Builds what filtering needs ahead of the first keystroke.
  void PrepareFilter() { BuildIndex(); }
  // The filter's words, folded, each once, in the order they first come.
  const std::vector<std::u32string>& FilterWords() const { return words_; }
  const std::vector<std::string>& FilterWordsUtf8() const { return wordsUtf8_; }
  // One flag per code point of `cps`: inside a match of a filter word.
  std::vector<bool> Matches(const std::u32string& cps) const;

  // ---- the sort: -1 for the list's own order
  std::int32_t SortColumn() const { return sortColumn_; }
  bool SortReversed() const { return sortReversed_; }
  void SortBy(std::int32_t column);

  // ---- column widths in cells (0: hidden)
  std::vector<int> ColumnWidths() const;
  // Widths fitted to the header and the rows: each visible column as wide
  // as its widest text and a blank, the widest cut first until all fit in
  // `room` cells, but no column below two cells.
  std::vector<int> FittedWidths(int room);
  // The visible columns in order, counted from 0: the sort keys' columns.
  std::vector<std::int32_t> VisibleColumns() const;

  // Rows whose cells the last drawing read; for measurements.
  std::int64_t rowsDrawn = 0;

 protected:
  void SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) override;

 private:
  void Changed();
  void CellsChanged();
  void KeepInView();
  void BuildIndex();
  bool RowMatches(std::int32_t row) const;
  void ApplyFilter(bool narrower);
  void ApplySort();
  void Rebuild();

  std::int32_t top_ = 0;
  int page_ = 1;
  int left_ = 0;
  std::vector<int> sideWidths_;
  int sideRoom_ = 0;

  std::u32string filter_;
  std::size_t cursor_ = 0;
  std::vector<std::u32string> words_;
  std::vector<std::string> wordsUtf8_;
  // Every row's visible columns folded, as UTF-8, parted by kColumnBreak.
  std::string index_;
  std::vector<std::size_t> indexStart_;
  bool indexed_ = false;
  std::vector<std::uint8_t> matched_;  // empty: every row (no filter)

  std::int32_t sortColumn_ = -1;
  bool sortReversed_ = false;
  std::vector<std::int32_t> sorted_;  // empty: the list's own order

  // The rows shown, in order; empty with `all_` set: every row in its own order.
  std::vector<std::int32_t> shown_;
  bool all_ = true;

  std::vector<int> natural_;  // for FittedWidths; empty until needed
};

}  // namespace terminal
