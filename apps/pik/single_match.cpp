/*
 * Copies the rows into a terminal list that is only queried here, filters it, and reads back the
 * match, words and visible columns.
 */
#include "apps/pik/single_match.h"

#include "platform/terminal/cells.h"
#include "platform/terminal/list_view.h"

namespace pik_app {

FilterOnRows MatchFilter(host::Recordset& rows, const std::vector<ListColumn>& columns,
                         const std::string& filter) {
  // The terminal's own list, so that words, folding and hidden columns are
  // exactly the dialog's.
  terminal::List list{host::ControlDesign{}};
  for (const auto& [title, twips] : columns) list.ColumnHeadersAdd(rt::FromUtf8(title), twips);
  const std::int32_t n = rows.RecordCount();
  if (n > 0) rows.MoveFirst();
  for (std::int32_t i = 0; i < n; ++i) {
    // Moving before each row but the first keeps the cursor from passing the last record.
    if (i > 0) rows.MoveNext();
    list.ListItemsAddRecord(rows.CurrentRecord());
  }
  if (n > 0) rows.MoveFirst();
  list.SetFilter(terminal::CodePointsUtf8(filter));
  FilterOnRows out;
  // Rows were added in record order from the first, so the list's row number is also the position
  // in `rows`.
  if (list.Shown() == 1) out.onlyRow = list.RowAt(0);
  out.words = list.FilterWordsUtf8();
  out.columns = list.VisibleColumns();
  return out;
}

}  // namespace pik_app
