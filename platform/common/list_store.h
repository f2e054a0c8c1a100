// Compact storage of a list's rows: every row's cells (its text, then its
// sub-items) packed as UTF-8, each prefixed by its length, in chunked
// storage. A list of 32,768 rows costs little more than its text bytes, and
// adding a row with its sub-items in order is an append.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/common/arena.h"
#include "runtime/rt.h"

namespace platform {

class ListStore {
 public:
  std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
  void Clear();
  // Appends a row holding `text` as its cell 0; returns its index.
  std::int32_t AddRow(const rt::Text& text);
  // Cell `cell` of `row` as UTF-8; a cell never set reads as empty.
  std::string_view Cell(std::int32_t row, std::int32_t cell) const;
  rt::Text CellText(std::int32_t row, std::int32_t cell) const { return rt::FromUtf8(Cell(row, cell)); }
  void SetCell(std::int32_t row, std::int32_t cell, const rt::Text& text);
  // Bytes held, for measurements.
  std::size_t Bytes() const { return arena_.Bytes() + rows_.size() * sizeof(Row); }

 private:
  struct Row {
    Arena::Pos pos = 0;
    std::uint32_t cells = 0;
  };
  void PutCell(const rt::Text& text);

  Arena arena_;
  std::deque<Row> rows_;  // grows without moving what it holds
};

}  // namespace platform
