/*
 * Keeps a list view's headers, rows and selection in memory, handing out items made of this list
 * and a row index, through which sub-item reads and writes come back here.
 */
#include "platform/common/stored_list.h"

namespace platform {

void StoredList::ListItemsClear() {
  rows_.Clear();
  // A kept index would otherwise select whatever row is added next.
  selected_ = -1;
}

host::ListItem StoredList::ListItemsAddRecord(const host::Record& record) {
  return host::ListItem(this, rows_.AddRecord(record));
}

void StoredList::ColumnHeadersAdd(const rt::Text& text, float width) {
  if (width < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  columns_.push_back({text, width});
}

host::ListItem StoredList::ListItemsAdd(const std::optional<rt::Text>& value) {
  // A null value shows as an empty text.
  return host::ListItem(this, rows_.AddText(value ? *value : rt::Text()));
}

host::ListItem StoredList::SelectedItem() {
  if (selected_ < 0) return {};
  return host::ListItem(this, selected_);
}

// Column 0 is the item's own text, so with three headers 1 and 2 pass while 0 and 3 raise.
void StoredList::CheckSubItem(rt::Int16 i) const {
  if (i < 1 || static_cast<std::size_t>(i) >= columns_.size()) rt::Raise(rt::err::kInvalidPropertyValue);
}

rt::Text StoredList::SubItemText(std::int32_t index, rt::Int16 i) const {
  CheckSubItem(i);
  return Cell(index, i);
}

void StoredList::SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) {
  CheckSubItem(i);
  rows_.SetCell(index, i, text);
}

}  // namespace platform
