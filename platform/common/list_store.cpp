#include "platform/common/list_store.h"

#include <limits>

namespace platform {

namespace {
std::size_t ReadLength(const std::string& a, std::size_t& pos) {
  std::size_t v = 0;
  int shift = 0;
  for (;;) {
    unsigned char b = static_cast<unsigned char>(a[pos++]);
    v |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return v;
    shift += 7;
  }
}
}  // namespace

void ListStore::Clear() {
  arena_.clear();
  arena_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
}

void ListStore::Append(std::string_view s) {
  std::size_t n = s.size();
  while (n >= 0x80) {
    arena_.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  arena_.push_back(static_cast<char>(n));
  arena_.append(s);
  // Offsets are 32-bit; a list past 4 GiB of text is out of memory here.
  if (arena_.size() > std::numeric_limits<std::uint32_t>::max()) rt::Raise(rt::err::kOutOfMemory);
}

std::int32_t ListStore::AddRow(std::string_view utf8) {
  if (rows_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    rt::Raise(rt::err::kOutOfMemory);
  Row row;
  row.offset = static_cast<std::uint32_t>(arena_.size());
  Append(utf8);
  row.length = static_cast<std::uint32_t>(arena_.size()) - row.offset;
  row.cells = 1;
  rows_.push_back(row);
  return static_cast<std::int32_t>(rows_.size()) - 1;
}

std::vector<std::string_view> ListStore::Decode(const Row& row) const {
  std::vector<std::string_view> cells;
  cells.reserve(row.cells);
  std::size_t pos = row.offset;
  const std::size_t end = std::size_t{row.offset} + row.length;
  while (pos < end) {
    std::size_t n = ReadLength(arena_, pos);
    cells.emplace_back(arena_.data() + pos, n);
    pos += n;
  }
  return cells;
}

std::string_view ListStore::Cell(std::int32_t r, std::int32_t cell) const {
  const Row& row = rows_.at(static_cast<std::size_t>(r));
  if (cell < 0 || static_cast<std::uint32_t>(cell) >= row.cells) return {};
  std::size_t pos = row.offset;
  for (std::int32_t i = 0;; ++i) {
    std::size_t n = ReadLength(arena_, pos);
    if (i == cell) return std::string_view(arena_.data() + pos, n);
    pos += n;
  }
}

void ListStore::SetCell(std::int32_t r, std::int32_t cell, std::string_view utf8) {
  Row& row = rows_.at(static_cast<std::size_t>(r));
  // The common case, a new row getting its sub-items in order: append.
  if (std::size_t{row.offset} + row.length == arena_.size() &&
      static_cast<std::uint32_t>(cell) == row.cells) {
    Append(utf8);
    row.length = static_cast<std::uint32_t>(arena_.size()) - row.offset;
    ++row.cells;
    return;
  }
  // Otherwise the row is written anew at the end; its old bytes stay unused.
  std::vector<std::string> cells;
  for (std::string_view c : Decode(row)) cells.emplace_back(c);
  if (static_cast<std::size_t>(cell) >= cells.size()) cells.resize(static_cast<std::size_t>(cell) + 1);
  cells[static_cast<std::size_t>(cell)] = std::string(utf8);
  Row fresh;
  fresh.offset = static_cast<std::uint32_t>(arena_.size());
  for (const std::string& c : cells) Append(c);
  fresh.length = static_cast<std::uint32_t>(arena_.size()) - fresh.offset;
  fresh.cells = static_cast<std::uint32_t>(cells.size());
  row = fresh;
}

}  // namespace platform
