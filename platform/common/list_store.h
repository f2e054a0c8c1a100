// Compact storage of rows of cells: the rows a list holds of its own (its
// text, then its sub-items). Each cell is kept in the generalized
// UTF-8 form (rt::ToWtf8), so that a text of 16-bit units comes back unit for
// unit, prefixed by its length (a null cell has a length of its own), in
// chunked storage. A row costs a 4-byte index entry and a 2-byte cell count
// beside its cells, and adding a row with its cells in order is an append.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/common/arena.h"
#include "runtime/rt.h"

namespace platform {

class ListStore {
 public:
  std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
  void Clear();
  // Appends a row holding `text` as its cell 0; returns its index.
  std::int32_t AddRow(const rt::Text& text);
  // The same for bytes already in the stored form (rt::IsExactWtf8 holds).
  std::int32_t AddRowBytes(std::string_view bytes);
  // Cell `cell` of `row` in the stored form; a cell never set, or null,
  // reads as empty.
  std::string_view Cell(std::int32_t row, std::int32_t cell) const;
  rt::Text CellText(std::int32_t row, std::int32_t cell) const { return rt::FromWtf8(Cell(row, cell)); }
  // A cell index past 65,534 is error 6.
  void SetCell(std::int32_t row, std::int32_t cell, const rt::Text& text);
  void SetCellBytes(std::int32_t row, std::int32_t cell, std::string_view bytes);

  // Bytes held, for measurements.
  std::size_t Bytes() const { return arena_.Bytes() + rows_.size() * sizeof(Arena::Pos); }

 private:
  using Count = std::uint16_t;  // cells in a row, at the head of its run
  // A cell's length prefix: its byte count + 1, and 0 for a null cell.
  static constexpr std::size_t kNullTag = 0;
  static Count CountAt(const char* run);
  Arena::Pos PosOf(std::int32_t row) const;
  void StartRow(Count cells);
  void PutCell(std::u16string_view text);
  void PutCellBytes(std::string_view bytes) {
    const std::size_t n = bytes.size();
    char* p = WriteLength(arena_.Extend(LengthBytes(n + 1) + n), n + 1);
    if (n) std::memcpy(p, bytes.data(), n);
  }
  // True when `cell` is the next cell of the row being written, so that it
  // is an append; error 6 for a cell index a row cannot have.
  bool IsAppend(std::int32_t row, std::int32_t cell) const;
  // After a cell was appended to the open row: its place and count.
  void Appended();
  void OpenRow(std::int32_t row, Count cells);
  void Rewrite(std::int32_t row, std::int32_t cell, std::string_view bytes);

  Arena arena_;
  std::vector<Arena::Pos> rows_;  // empty: no room taken
  // The row whose run is open, written in order; its cell count is kept here
  // and at the head of its run.
  std::int32_t openRow_ = -1;
  Count openCells_ = 0;
};

}  // namespace platform
