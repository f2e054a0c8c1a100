// The list view of a form: a common-controls list in report view with
// owner data.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "host/control_host.h"
#include "host/list_view.h"
#include "platform/common/list_rows.h"
#include "platform/win32/child_geometry.h"
#include "platform/win32/module.h"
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
    return host::ListItem(this, i);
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

  // Tells the control how many rows there are, once, after a fill.
  void Sync(bool force) {
    if (!dirty_ && !force) return;
    SendMessageW(hwnd_, LVM_SETITEMCOUNT, rows_.Count(), force ? 0 : LVSICF_NOSCROLL);
    dirty_ = false;
  }

  void GetDispInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    if (item.iItem < 0 || item.iItem >= rows_.Count()) {
      item.pszText[0] = 0;
      return;
    }
    rt::Text t = rows_.CellText(item.iItem, item.iSubItem);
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
      rt::Text t = rows_.CellText(row, 0);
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
  void CheckSubItem(rt::Int16 i) const {
    if (i < 1 || static_cast<size_t>(i) >= columns_) rt::Raise(rt::err::kInvalidPropertyValue);
  }
  ChildGeometry geometry_;
  HWND hwnd_;
  size_t columns_ = 0;
  platform::ListRows rows_;
  bool dirty_ = false;
};

}  // namespace win32
