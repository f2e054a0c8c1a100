// A list view's contents kept in memory: column headers, rows with their
// sub-items, at most one selected row. The bindings that draw a list of
// their own (headless, terminal) build on it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "host/control_host.h"
#include "platform/common/geometry.h"
#include "platform/common/list_rows.h"
#include "runtime/export.h"

namespace platform {

class PIK_API StoredList : public WithGeometry<host::ListView> {
 public:
  struct Column {
    rt::Text text;
    float width;
  };
  explicit StoredList(const host::ControlDesign& d) : WithGeometry(d.left, d.top, d.width, d.height), design(d) {}

  void ListItemsClear() override;
  // A negative width is refused with 380.
  void ColumnHeadersAdd(const rt::Text& text, float width) override;
  host::ListItem ListItemsAdd(const std::optional<rt::Text>& value) override;
  host::ListItem ListItemsAddRecord(const host::Record& record) override;
  host::ListItem SelectedItem() override;

  const std::vector<Column>& Columns() const { return columns_; }
  std::int32_t RowCount() const { return rows_.Count(); }
  rt::Text Cell(std::int32_t row, std::int32_t column) const { return rt::FromWtf8(CellUtf8(row, column)); }
  // The cell's bytes as stored (generalized UTF-8: a lone surrogate keeps
  // its 3-byte form); a view that draws them decodes them.
  std::string_view CellUtf8(std::int32_t row, std::int32_t column) const { return rows_.Cell(row, column); }
  // Rows shown by reference to the data access's records, for measurements.
  std::int32_t SharedRows() const { return rows_.SharedRows(); }
  // -1 or a row outside the list: no selection.
  // Puts `rows` in place of the list's rows, which `rows` then holds; no
  // row is selected.
  virtual void SwapRows(ListRows& rows) {
    std::swap(rows_, rows);
    selected_ = -1;
  }
  virtual void Select(std::int32_t row) { selected_ = (row >= 0 && row < RowCount()) ? row : -1; }
  std::int32_t Selected() const { return selected_; }

  host::ControlDesign design;

 protected:
  // A sub-item index below 1 or past the last column is refused with 380.
  rt::Text ItemText(std::int32_t index) const override { return Cell(index, 0); }
  rt::Text SubItemText(std::int32_t index, rt::Int16 i) const override;
  void SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) override;

  std::int32_t selected_ = -1;

 private:
  void CheckSubItem(rt::Int16 i) const;
  std::vector<Column> columns_;
  ListRows rows_;
};

}  // namespace platform
