// What the dialog needs of its multi-column list: report view with column
// headers, rows with sub-items, at most one selected row, and geometry in
// twips through the host's extender.
#pragma once

#include <cstdint>
#include <optional>

#include "host/data_access.h"
#include "host/geometry.h"
#include "runtime/rt.h"
#include "runtime/export.h"

namespace host {

class ListView;

// A row of a list view as the list hands it out, or none. Reading through
// none raises error 91, as an unset object reference does.
class PIK_API ListItem {
 public:
  ListItem() = default;
  ListItem(ListView* view, std::int32_t index) : view_(view), index_(index) {}

  bool IsNothing() const { return view_ == nullptr; }
  std::int32_t Index() const { return index_; }

  rt::Text Text() const;                     // column 0
  rt::Text ListSubItems(rt::Int16 i) const;  // column i, from 1
  void SubItems(rt::Int16 i, const rt::Text& text) const;

 private:
  ListView& View() const;
  ListView* view_ = nullptr;
  std::int32_t index_ = -1;
};

class PIK_API ListView : public ControlGeometry {
 public:
  // Removes every row; the column headers stay.
  virtual void ListItemsClear() = 0;
  // Appends a column on the right. Width in twips; 0 takes no room.
  virtual void ColumnHeadersAdd(const rt::Text& text, float width) = 0;
  // Appends a row whose column-0 text is `value` (a null shows as empty).
  virtual ListItem ListItemsAdd(const std::optional<rt::Text>& value) = 0;
  // Appends a row that shows `record` as it is, whole: column k shows its
  // cell k, rt::FromWtf8 of its bytes; a null, or a column past its cells,
  // shows the empty text. The list keeps the record by sharing its store,
  // never by copying it; a record outside its store is error 9.
  virtual ListItem ListItemsAddRecord(const Record& record) = 0;
  // The selected row, or none.
  virtual ListItem SelectedItem() = 0;

 protected:
  friend class ListItem;
  // Row access behind ListItem; `index` is always a row of this list.
  // A sub-item index below 1 or past the last column raises error 380.
  virtual rt::Text ItemText(std::int32_t index) const = 0;
  virtual rt::Text SubItemText(std::int32_t index, rt::Int16 i) const = 0;
  virtual void SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) = 0;
};

inline ListView& ListItem::View() const {
  if (view_ == nullptr) rt::Raise(rt::err::kObjectNotSet);
  return *view_;
}
inline rt::Text ListItem::Text() const { return View().ItemText(index_); }
inline rt::Text ListItem::ListSubItems(rt::Int16 i) const { return View().SubItemText(index_, i); }
inline void ListItem::SubItems(rt::Int16 i, const rt::Text& text) const { View().SetSubItemText(index_, i, text); }

}  // namespace host
