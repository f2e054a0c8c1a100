#include "platform/common/stored_list.h"

namespace platform {

void StoredList::ListItemsClear() {
  rows_.Clear();
  records_.reset();
  shownRecords_ = 0;
  selected_ = -1;
}

bool StoredList::ListItemsAddRecord(const std::shared_ptr<const host::RecordStore>& records, std::int32_t index,
                                    host::ListItem& item) {
  if (rows_.RowCount() > 0 || index != shownRecords_) return false;
  // The store already shown needs no second look at its kind.
  if (records_ == nullptr || records.get() != static_cast<const host::RecordStore*>(records_.get())) {
    if (records_ != nullptr) return false;
    auto shared = std::dynamic_pointer_cast<const SharedRows>(records);
    if (shared == nullptr) return false;
    records_ = std::move(shared);
  }
  if (index >= records_->rows.RowCount()) {
    if (shownRecords_ == 0) records_.reset();
    return false;
  }
  item = host::ListItem(this, shownRecords_++);
  return true;
}

std::int32_t StoredList::OwnRow(std::int32_t index) {
  if (index >= shownRecords_) return index - shownRecords_;
  // Copied once into rows of its own, with the rows after them.
  ListStore own;
  std::vector<std::optional<std::string_view>> cells;
  auto copy = [&](const ListStore& from, std::int32_t r) {
    from.ReadRow(r, cells);
    own.AddRowBytes(cells.empty() ? std::string_view() : cells[0].value_or(std::string_view()));
    for (std::size_t c = 1; c < cells.size(); ++c)
      own.SetCellBytes(own.RowCount() - 1, static_cast<std::int32_t>(c), cells[c].value_or(std::string_view()));
  };
  for (std::int32_t r = 0; r < shownRecords_; ++r) copy(records_->rows, r);
  for (std::int32_t r = 0; r < rows_.RowCount(); ++r) copy(rows_, r);
  rows_ = std::move(own);
  records_.reset();
  shownRecords_ = 0;
  return index;
}

void StoredList::ColumnHeadersAdd(const rt::Text& text, float width) {
  if (width < 0) rt::Raise(rt::err::kInvalidPropertyValue);
  columns_.push_back({text, width});
}

host::ListItem StoredList::ListItemsAdd(const std::optional<rt::Text>& value) {
  // A null value shows as an empty text.
  return host::ListItem(this, shownRecords_ + rows_.AddRow(value ? *value : rt::Text()));
}

host::ListItem StoredList::ListItemsAddBytes(const std::optional<std::string_view>& value) {
  if (!value) return ListItemsAdd(std::nullopt);
  // Bytes that would not come back as they are take the way through 16-bit
  // units, which makes of them what it makes of any text.
  if (!rt::IsExactWtf8(*value)) return ListItemsAdd(rt::FromWtf8(*value));
  return host::ListItem(this, shownRecords_ + rows_.AddRowBytes(*value));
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
  return Cell(index, i);
}

void StoredList::SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) {
  CheckSubItem(i);
  rows_.SetCell(OwnRow(index), i, text);
}

}  // namespace platform

namespace platform {

void StoredList::SetSubItemBytes(std::int32_t index, rt::Int16 i, std::string_view bytes) {
  CheckSubItem(i);
  if (!rt::IsExactWtf8(bytes)) return rows_.SetCell(OwnRow(index), i, rt::FromWtf8(bytes));
  rows_.SetCellBytes(OwnRow(index), i, bytes);
}

}  // namespace platform
