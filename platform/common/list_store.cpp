#include "platform/common/list_store.h"

#include <limits>
#include <vector>

namespace platform {

void ListStore::Clear() {
  arena_.Clear();
  rows_.clear();
  rows_.shrink_to_fit();
}

void ListStore::PutCell(const rt::Text& text) {
  const std::size_t n = rt::Utf8Length(text);
  PutLength(arena_, n);
  if (n) rt::WriteUtf8(text, arena_.Extend(n));
}

std::int32_t ListStore::AddRow(const rt::Text& text) {
  if (rows_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    rt::Raise(rt::err::kOutOfMemory);
  arena_.Start();
  PutCell(text);
  rows_.push_back({arena_.Open(), 1});
  return static_cast<std::int32_t>(rows_.size()) - 1;
}

std::string_view ListStore::Cell(std::int32_t r, std::int32_t cell) const {
  const Row& row = rows_.at(static_cast<std::size_t>(r));
  if (cell < 0 || static_cast<std::uint32_t>(cell) >= row.cells) return {};
  const char* p = arena_.Data(row.pos);
  for (std::int32_t i = 0;; ++i) {
    std::size_t n = GetLength(p);
    if (i == cell) return std::string_view(p, n);
    p += n;
  }
}

void ListStore::SetCell(std::int32_t r, std::int32_t cell, const rt::Text& text) {
  Row& row = rows_.at(static_cast<std::size_t>(r));
  // The common case, the newest row getting its sub-items in order: append.
  if (arena_.IsOpen(row.pos) && static_cast<std::uint32_t>(cell) == row.cells) {
    PutCell(text);
    row.pos = arena_.Open();
    ++row.cells;
    return;
  }
  // Otherwise the row is written anew; its old bytes stay unused.
  std::vector<rt::Text> cells;
  for (std::uint32_t i = 0; i < row.cells; ++i) cells.push_back(CellText(r, static_cast<std::int32_t>(i)));
  if (static_cast<std::size_t>(cell) >= cells.size()) cells.resize(static_cast<std::size_t>(cell) + 1);
  cells[static_cast<std::size_t>(cell)] = text;
  arena_.Start();
  for (const rt::Text& c : cells) PutCell(c);
  row.pos = arena_.Open();
  row.cells = static_cast<std::uint32_t>(cells.size());
}

}  // namespace platform
