// The list view of a form: a common-controls list in report view with
// owner data.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "host/list_view.h"
#include "platform/common/list_rows.h"
#include "platform/win32/child_geometry.h"
#include "platform/win32/module.h"
#include "platform/win32/row_order.h"
#include "platform/win32/screen.h"
#include "platform/win32/unique_handle.h"

namespace win32 {

// The list view in report view with owner data: the rows live in a compact
// store and the control asks for the texts it paints, so 32,768 rows fill
// in milliseconds and stay responsive.
class OwnerDataList : public host::ListView {
 public:
  OwnerDataList(HWND hwnd, const host::ControlDesign& d) : geometry_(hwnd, d), hwnd_(hwnd) {}

  void ListItemsClear() override {
    rows_.Clear();
    order_.clear();
    Sync(true);
  }
  void ColumnHeadersAdd(const rt::Text& text, float width) override {
    if (width < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    std::wstring w = Wide(text);
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = ToPixelsX(width);
    col.pszText = w.data();
    col.iSubItem = static_cast<int>(columns_);
    if (SendMessageW(hwnd_, LVM_INSERTCOLUMNW, columns_, reinterpret_cast<LPARAM>(&col)) < 0)
      rt::Raise(rt::err::kOutOfMemory);
    ++columns_;
  }
  host::ListItem ListItemsAdd(const std::optional<rt::Text>& value) override {
    std::int32_t index = rows_.AddText(value ? *value : rt::Text());
    dirty_ = true;
    return host::ListItem(this, index);
  }
  // Shown where the data access holds it; the control asks for its texts.
  host::ListItem ListItemsAddRecord(const host::Record& record) override {
    std::int32_t index = rows_.AddRecord(record);
    dirty_ = true;
    return host::ListItem(this, index);
  }
  host::ListItem SelectedItem() override {
    Sync(false);
    int i = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (i < 0 || i >= rows_.Count()) return {};
    return host::ListItem(this, Stored(i));
  }

  float Left() const override { return geometry_.Left(); }
  float Top() const override { return geometry_.Top(); }
  float Width() const override { return geometry_.Width(); }
  float Height() const override { return geometry_.Height(); }
  void SetLeft(float v) override { geometry_.SetLeft(v); }
  void SetTop(float v) override { geometry_.SetTop(v); }
  void SetWidth(float v) override { geometry_.SetWidth(v); }
  void SetHeight(float v) override { geometry_.SetHeight(v); }

  HWND Hwnd() const { return hwnd_; }

  // The first row selected and focused unless a row is, so that Enter
  // right away picks it, as the user sees it marked.
  void SelectFirstRow() {
    if (rows_.Count() == 0) return;
    if (SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0) return;
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
  }

  // Lets the list work out its item metrics and scroll range while its
  // window is still hidden, by painting it once into a memory device
  // context of one pixel. The list view otherwise does it on its first
  // visible paint, where each step redraws the frame and the scroll bar
  // that the user already sees (a third of that paint under Wine).
  void PrepareFirstPaint() {
    UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    if (dc) SendMessageW(hwnd_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
  }

  // Tells the control how many rows there are, once, after a fill; rows
  // added to a sorted list take their places in the order.
  void Sync(bool force) {
    if (!dirty_ && !force) return;
    if (sortColumn_ >= 0 && rows_.Count() > 0) order_ = SortedRows(rows_, sortColumn_, sortReversed_);
    SendMessageW(hwnd_, LVM_SETITEMCOUNT, rows_.Count(), force ? 0 : LVSICF_NOSCROLL);
    dirty_ = false;
  }

  // A click on a column's header sorts by that column, a second click the
  // other way round. The selected and focused row stay the same stored
  // rows, now at their new places.
  void SortBy(int column) {
    if (column < 0 || static_cast<size_t>(column) >= columns_) return;
    Sync(false);
    const int selected = StoredAt(LVNI_SELECTED), focused = StoredAt(LVNI_FOCUSED);
    sortReversed_ = column == sortColumn_ && !sortReversed_;
    sortColumn_ = column;
    order_ = SortedRows(rows_, sortColumn_, sortReversed_);
    ShowSortMark();
    std::vector<std::int32_t> place(order_.size());
    for (size_t k = 0; k < order_.size(); ++k)
      place[static_cast<size_t>(order_[k])] = static_cast<std::int32_t>(k);
    LVITEMW none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    if (focused >= 0) SetState(place[static_cast<size_t>(focused)], LVIS_FOCUSED);
    if (selected >= 0) {
      SetState(place[static_cast<size_t>(selected)], LVIS_SELECTED);
      SendMessageW(hwnd_, LVM_ENSUREVISIBLE, place[static_cast<size_t>(selected)], FALSE);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

  void GetDispInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    if (item.iItem < 0 || item.iItem >= rows_.Count()) {
      item.pszText[0] = 0;
      return;
    }
    rt::Text t = rows_.CellText(Stored(item.iItem), item.iSubItem);
    size_t n = std::min<size_t>(t.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::copy(t.begin(), t.begin() + n, item.pszText);
    item.pszText[n] = 0;
  }

  // Type-ahead: the first row from the start row on whose text begins with
  // the typed letters, case ignored, wrapping round.
  int FindItem(const NMLVFINDITEMW* find) const {
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) return -1;
    std::wstring want = find->lvfi.psz;
    const int n = rows_.Count();
    if (n == 0 || want.empty()) return -1;
    int start = find->iStart >= 0 && find->iStart < n ? find->iStart : 0;
    for (int k = 0; k < n; ++k) {
      int row = (start + k) % n;
      rt::Text t = rows_.CellText(Stored(row), 0);
      if (t.size() < want.size()) continue;
      if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<LPCWSTR>(t.data()),
                         static_cast<int>(want.size()), want.c_str(), static_cast<int>(want.size())) == CSTR_EQUAL)
        return row;
    }
    return -1;
  }

 protected:
  rt::Text ItemText(std::int32_t index) const override { return rows_.CellText(index, 0); }
  rt::Text SubItemText(std::int32_t index, rt::Int16 i) const override {
    CheckSubItem(i);
    return rows_.CellText(index, i);
  }
  void SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) override {
    CheckSubItem(i);
    rows_.SetCell(index, i, text);
  }

 private:
  // The stored row shown at place `shown`; rows added since the last sort
  // and not yet shown follow in the order they were added.
  std::int32_t Stored(int shown) const {
    return static_cast<size_t>(shown) < order_.size() ? order_[static_cast<size_t>(shown)] : shown;
  }
  // The stored row of the first shown row in `state`, or -1.
  int StoredAt(UINT state) const {
    int i = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), state));
    return i < 0 || i >= rows_.Count() ? -1 : Stored(i);
  }
  void SetState(int shown, UINT state) {
    LVITEMW item = {};
    item.stateMask = state;
    item.state = state;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, shown, reinterpret_cast<LPARAM>(&item));
  }
  // The arrow in the sorted column's header, none in the others.
  void ShowSortMark() {
    HWND header = reinterpret_cast<HWND>(SendMessageW(hwnd_, LVM_GETHEADER, 0, 0));
    if (!header) return;
    for (size_t k = 0; k < columns_; ++k) {
      HDITEMW h = {};
      h.mask = HDI_FORMAT;
      if (!SendMessageW(header, HDM_GETITEMW, k, reinterpret_cast<LPARAM>(&h))) continue;
      h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (static_cast<int>(k) == sortColumn_) h.fmt |= sortReversed_ ? HDF_SORTDOWN : HDF_SORTUP;
      SendMessageW(header, HDM_SETITEMW, k, reinterpret_cast<LPARAM>(&h));
    }
  }
  void CheckSubItem(rt::Int16 i) const {
    if (i < 1 || static_cast<size_t>(i) >= columns_) rt::Raise(rt::err::kInvalidPropertyValue);
  }
  ChildGeometry geometry_;
  HWND hwnd_;
  size_t columns_ = 0;
  platform::ListRows rows_;
  std::vector<std::int32_t> order_;  // stored rows in shown order; empty: as added
  int sortColumn_ = -1;
  bool sortReversed_ = false;
  bool dirty_ = false;
};

}  // namespace win32
