// The order of a list's rows sorted by one column, as a click on its header
// asks: numbers first, by value; then texts, compared as the user's locale
// does with case and the blanks around them ignored (a blank is hard to see
// in a list); empty cells last. Reversed, the same order the
// other way round. Rows that sort alike keep the list's own order.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "platform/common/cell_number.h"
#include "platform/common/list_rows.h"

namespace win32 {

// The stored rows in their shown order: element k is the stored row shown
// at place k.
inline std::vector<std::int32_t> SortedRows(const platform::ListRows& rows, std::int32_t column, bool reversed) {
  enum Rank { kNumber, kText, kEmpty };
  struct Key {
    Rank rank;
    double number;
    std::wstring text;
  };
  const std::int32_t n = rows.Count();
  std::vector<Key> keys(static_cast<size_t>(n));
  for (std::int32_t r = 0; r < n; ++r) {
    Key& k = keys[static_cast<size_t>(r)];
    k.number = 0;
    if (platform::ParseCellNumber(rows.Cell(r, column), k.number)) {
      k.rank = kNumber;
      continue;
    }
    rt::Text t = rows.CellText(r, column);
    std::wstring w(t.begin(), t.end());
    const size_t first = w.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
      k.rank = kEmpty;
      continue;
    }
    k.rank = kText;
    k.text = w.substr(first, w.find_last_not_of(L' ') + 1 - first);
  }
  auto before = [](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == kNumber) return a.number < b.number;
    if (a.rank == kEmpty) return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.text.c_str(), static_cast<int>(a.text.size()),
                          b.text.c_str(), static_cast<int>(b.text.size())) == CSTR_LESS_THAN;
  };
  std::vector<std::int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const Key& ka = keys[static_cast<size_t>(a)];
    const Key& kb = keys[static_cast<size_t>(b)];
    return reversed ? before(kb, ka) : before(ka, kb);
  });
  return order;
}

}  // namespace win32
