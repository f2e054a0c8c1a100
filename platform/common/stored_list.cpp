#include "platform/common/stored_list.h"

namespace platform {

void StoredList::ListItemsClear() {
  rows_.Clear();
  selected_ = -1;
}

void StoredList::ColumnHeadersAdd(const rt::Text& text, float width) {
  if (width < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  columns_.push_back({text, width});
}

host::ListItem StoredList::ListItemsAdd(const std::optional<rt::Text>& value) {
  // A null value shows as an empty text.
  return host::ListItem(this, rows_.AddRow(value ? *value : rt::Text()));
}

host::ListItem StoredList::ListItemsAddBytes(const std::optional<std::string_view>& value) {
  if (!value) return ListItemsAdd(std::nullopt);
  // Bytes that would not come back as they are take the way through 16-bit
  // units, which makes of them what it makes of any text.
  if (!rt::IsExactWtf8(*value)) return ListItemsAdd(rt::FromWtf8(*value));
  return host::ListItem(this, rows_.AddRowBytes(*value));
}

host::ListItem StoredList::SelectedItem() {
  if (selected_ < 0) return {};
  return host::ListItem(this, selected_);
}

void StoredList::CheckSubItem(rt::Int16 i) const {
  if (i < 1 || static_cast<std::size_t>(i) >= columns_.size()) rt::Raise(rt::err::kInvalidPropertyValue);
}

rt::Text StoredList::SubItemText(std::int32_t index, rt::Int16 i) const {
  CheckSubItem(i);
  return rows_.CellText(index, i);
}

void StoredList::SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) {
  CheckSubItem(i);
  rows_.SetCell(index, i, text);
}

}  // namespace platform

namespace platform {

void StoredList::SetSubItemBytes(std::int32_t index, rt::Int16 i, std::string_view bytes) {
  CheckSubItem(i);
  if (!rt::IsExactWtf8(bytes)) return rows_.SetCell(index, i, rt::FromWtf8(bytes));
  rows_.SetCellBytes(index, i, bytes);
}

}  // namespace platform
