// Filtering past the cut: the user's query run again inside one that keeps
// the rows in which every word of the filter is found in some shown column,
// the words bound as parameters, never pasted into the text:
//
//   SELECT * FROM (
//   <the query>
//   ) AS pik_q WHERE <for each word: some column holds it>
//
// Each source says "holds it" its own way, with the filter's letter case
// folding: SQLite by a function of the connection's that folds as the list
// does, PostgreSQL by strpos over lower(), ODBC by LIKE over LOWER() with
// the pattern's own characters escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/pik/options.h"
#include "apps/pik/source.h"
#include "platform/terminal/source_search.h"

namespace pik_app {

struct FilterQuery {
  std::string sql;
  std::vector<Param> params;  // the query's own, then one per word
};

// `words` are folded already (terminal::Fold); `columns` are the query's
// column names and `shown` the indexes of those searched. Raises a Failure
// for a query text that does not read through, and for a column index
// outside `columns`.
FilterQuery WrapFilter(FilterDialect dialect, const std::string& sql, const std::vector<std::string>& columns,
                       const std::vector<std::int32_t>& shown, const std::vector<std::string>& words,
                       const std::vector<Param>& params);

// A column name that is not unique (letter case ignored), which the
// filter could not tell apart from the other: nullopt when all are.
std::optional<std::string> RepeatedColumn(const std::vector<std::string>& columns);

// The search that the terminal runs on its thread: `sql` wrapped and run on
// `source` for at most `rowLimit` rows.
class SourceFilter : public terminal::SourceSearch {
 public:
  SourceFilter(Source& source, std::string sql, std::vector<std::string> columns, std::int32_t rowLimit,
               std::vector<Param> params);
  terminal::SearchResult Find(const terminal::SearchRequest& request) override;
  void Interrupt() override { source_.Interrupt(); }
  void ClearInterrupt() override { source_.ClearInterrupt(); }

 private:
  Source& source_;
  std::string sql_;
  std::vector<std::string> columns_;
  std::int32_t rowLimit_;
  std::vector<Param> params_;
};

}  // namespace pik_app
