// --select-1 with a starting filter: the one row that the filter matches,
// found as the dialog's list would find it, so that the pick is made
// without the dialog only when the dialog would show exactly that row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/data_access.h"
#include "runtime/rt.h"

namespace pik_app {

// A column of the list: its title and width in twips (0: hidden, never
// searched).
using ListColumn = std::pair<std::string, rt::Int16>;

struct FilterOnRows {
  // The position in `rows` of the only row `filter` matches; nullopt when
  // none or more than one do.
  std::optional<std::int32_t> onlyRow;
  // The filter's words (folded) and the searched columns, for asking a
  // source the same question.
  std::vector<std::string> words;
  std::vector<std::int32_t> columns;
};

// `rows` is open and read whole; its position is left on its first record.
FilterOnRows MatchFilter(host::Recordset& rows, const std::vector<ListColumn>& columns, const std::string& filter);

}  // namespace pik_app
