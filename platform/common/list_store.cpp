/*
 * Packs each row into one stretch of arena bytes: a 16-bit cell count, then the cells, each a
 * length prefix followed by its bytes. rows_ maps a row index to the place of that stretch. At
 * most one row is open, the one written last, and only its next cell can be appended in place; a
 * write to another cell builds the whole row anew and points its index entry there. Reading a cell
 * steps over the cells before it, so it costs more the further along the cell is.
 */
#include "platform/common/list_store.h"

#include <cstring>
#include <limits>
#include <string>

namespace platform {

ListStore::Count ListStore::CountAt(const char* run) {
  Count n;
  // Copied out with memcpy because the count may stand at an address that is not aligned for it.
  std::memcpy(&n, run, sizeof n);
  return n;
}

Arena::Pos ListStore::PosOf(std::int32_t row) const {
  if (row < 0) rt::Raise(rt::err::kSubscriptOutOfRange);
  return rows_.at(static_cast<std::size_t>(row));
}

void ListStore::Clear() {
  arena_.Clear();
  rows_.clear();
  rows_.shrink_to_fit();
  // With no row open, a later SetCell cannot take a row from before the clearing for one it may
  // append to.
  openRow_ = -1;
  openCells_ = 0;
}

void ListStore::StartRow(Count cells) {
  if (static_cast<std::size_t>(RowCount()) >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    rt::Raise(rt::err::kOutOfMemory);
  openRow_ = -1;  // until the new row is whole, no row is open
  arena_.Start();
  arena_.Append(reinterpret_cast<const char*>(&cells), sizeof cells);
}

void ListStore::PutCell(std::u16string_view text) {
  // Room for the length and the bytes at once, so that a cell is written
  // whole or not at all.
  const std::size_t n = rt::Wtf8Length(text);
  // The prefix holds the length plus one: a text of 3 bytes gets 4 and an empty text gets 1, which
  // leaves 0 for a null cell.
  char* p = WriteLength(arena_.Extend(LengthBytes(n + 1) + n), n + 1);
  if (n) rt::WriteWtf8(text, p);
}

void ListStore::OpenRow(std::int32_t row, Count cells) {
  openRow_ = row;
  openCells_ = cells;
}

std::int32_t ListStore::AddRow(const rt::Text& text) {
  StartRow(1);
  PutCell(text);
  // The row enters the index only after its cell is written, so a failure before this leaves
  // RowCount as it was.
  rows_.push_back(arena_.Open());
  OpenRow(RowCount() - 1, 1);
  return openRow_;
}

std::int32_t ListStore::AddRowBytes(std::string_view bytes) {
  StartRow(1);
  PutCellBytes(bytes);
  rows_.push_back(arena_.Open());
  OpenRow(RowCount() - 1, 1);
  return openRow_;
}

std::string_view ListStore::Cell(std::int32_t r, std::int32_t cell) const {
  const char* p = arena_.Data(PosOf(r));
  if (cell < 0 || cell >= CountAt(p)) return {};
  p += sizeof(Count);
  // Needs no end condition: the check above ensures that the cell exists, and GetLength moves p
  // past each prefix.
  for (std::int32_t i = 0;; ++i) {
    const std::size_t tagged = GetLength(p);
    const std::size_t n = tagged == kNullTag ? 0 : tagged - 1;
    if (i == cell) return std::string_view(p, n);
    p += n;
  }
}

bool ListStore::IsAppend(std::int32_t r, std::int32_t cell) const {
  (void)PosOf(r);
  // The count has 16 bits, so index 65,534, which makes 65,535 cells, is the highest that fits.
  if (cell < 0 || cell >= std::numeric_limits<Count>::max()) rt::Raise(rt::err::kOverflow);
  return r == openRow_ && cell == openCells_;
}

void ListStore::Appended() {
  // The run may have moved while it grew.
  Arena::Pos& pos = rows_[static_cast<std::size_t>(openRow_)];
  pos = arena_.Open();
  ++openCells_;
  // The count in the arena rises only after the cell's bytes are in place, so a PutCell that fails
  // leaves the row reading as before.
  std::memcpy(const_cast<char*>(arena_.Data(pos)), &openCells_, sizeof openCells_);
}

void ListStore::SetCell(std::int32_t r, std::int32_t cell, const rt::Text& text) {
  if (!IsAppend(r, cell)) return Rewrite(r, cell, rt::ToWtf8(text));
  PutCell(text);
  Appended();
}

void ListStore::SetCellBytes(std::int32_t r, std::int32_t cell, std::string_view bytes) {
  if (!IsAppend(r, cell)) return Rewrite(r, cell, bytes);
  PutCellBytes(bytes);
  Appended();
}

void ListStore::Rewrite(std::int32_t r, std::int32_t cell, std::string_view bytes) {
  // The row is written anew at the end; its old bytes stay unused.
  std::vector<std::string> cells;
  const Count count = CountAt(arena_.Data(PosOf(r)));
  // The cells are copied out first, because starting and growing the new run may move the arena's
  // bytes.
  for (Count i = 0; i < count; ++i) cells.emplace_back(Cell(r, i));
  // Skipped cells are filled with empty ones: setting cell 4 of a row with 2 cells makes 5, with
  // cells 2 and 3 empty.
  if (static_cast<std::size_t>(cell) >= cells.size()) cells.resize(static_cast<std::size_t>(cell) + 1);
  cells[static_cast<std::size_t>(cell)] = bytes;
  const Count n = static_cast<Count>(cells.size());
  StartRow(n);
  for (const std::string& c : cells) PutCellBytes(c);
  // Until this assignment the index still leads to the old bytes, so a failure above loses nothing
  // of the row.
  rows_[static_cast<std::size_t>(r)] = arena_.Open();
  // The rewritten row is now the last in the arena, so its next cell can be appended.
  OpenRow(r, n);
}

}  // namespace platform
