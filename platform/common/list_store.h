// Compact storage of a list's rows: every row's cells (its text, then its
// sub-items) packed as UTF-8 in one arena, each cell prefixed by its length.
// A list of 32,768 rows costs little more than its text bytes, and adding a
// row with its sub-items in order is an append.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rt.h"

namespace platform {

class ListStore {
 public:
  std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
  void Clear();
  // Appends a row holding `text` as its cell 0; returns its index.
  std::int32_t AddRow(std::string_view utf8);
  // Cell `cell` of `row`; a cell never set reads as empty.
  std::string_view Cell(std::int32_t row, std::int32_t cell) const;
  rt::Text CellText(std::int32_t row, std::int32_t cell) const {
    return rt::FromUtf8(Cell(row, cell));
  }
  void SetCell(std::int32_t row, std::int32_t cell, std::string_view utf8);
  // Bytes held, for measurements.
  std::size_t ArenaBytes() const { return arena_.size(); }

 private:
  struct Row {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t cells = 0;
  };
  void Append(std::string_view utf8);
  std::vector<std::string_view> Decode(const Row& row) const;

  std::string arena_;
  std::vector<Row> rows_;
};

}  // namespace platform
