// Filtering and sorting past the cut: the user's query run again inside
// one that keeps the rows in which every word of the filter is found in
// some shown column, the words bound as parameters, never pasted into the
// text, and orders them by the list's sort column, named by a quoted
// identifier:
//
//   SELECT * FROM (
//   <the query>
//   ) AS pik_q
//   WHERE <for each word: some column holds it>
//   ORDER BY <the column's sort keys>, <the query's own order>
//
// Each source says "holds it" its own way, with the filter's letter case
// folding: SQLite by a function of the connection's that folds as the list
// does, PostgreSQL by strpos over lower(), ODBC by LIKE over LOWER() with
// the pattern's own characters escaped. On PostgreSQL (over ODBC too) every
// function, operator, type and collation the wrapper names is pg_catalog's,
// so that none that the database's search path puts first is reached; the
// query inside keeps that search path.
//
// And each sorts as near to the list as its SQL can:
// - SQLite by a function of the connection's that gives the list's own
//   sort key (SortKeyOf) of the value as the list shows it, rows that sort
//   alike in the query's order by row_number() OVER (): the list's order
//   exactly, so that its own sort of the rows found keeps them as they came.
// - PostgreSQL by the same three ranks over the value's text (::text):
//   numbers by their numeric value, texts by lower() in code point order
//   (COLLATE "C"), blank and null last, ties by row_number() OVER (). It
//   differs from the list where the server's and the list's ideas differ:
//   a number beyond a double's range (1e400) or with an exponent of more
//   than three digits, or a text of over 1,000 characters that reads as a
//   number, sorts on the other side of the texts; numbers that one double
//   holds (0.1 and 0.10000000000000001) are two there; letters whose lower
//   case the server's locale and the C library see differently; a value
//   whose ::text is not what the binding shows (booleans: true, not t); a
//   database whose encoding is not UTF-8 compares other bytes.
// - ODBC, where SQL has no way to tell a number from a text in a value:
//   blank and null last, then the column in the server's own order (numbers
//   by value in a numeric column, texts by the server's collation, letter
//   case as that has it, a text that reads as a number as a text); rows
//   that sort alike in whatever order the server gives them, since a row
//   number is not to be had the same way everywhere. A column of a type the
//   server cannot order (json) fails the sort.
// Where the source's order is not the list's, the list sorts the first rows
// found its own way.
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
// column names and `shown` the indexes of those searched; `sort` the order
// (none: the query's own); `servers` those whose reading of the query
// counts. Raises a Failure for a query text that does not read through, or
// reads in two ways, and for a column index outside `columns`.
FilterQuery WrapFilter(FilterDialect dialect, platform::SqlServers servers, const std::string& sql,
                       const std::vector<std::string>& columns, const std::vector<std::int32_t>& shown,
                       const std::vector<std::string>& words, const std::vector<Param>& params,
                       const terminal::SearchSort& sort = {});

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
  void Abandon() override { source_.Abandon(); }

 private:
  Source& source_;
  std::string sql_;
  std::vector<std::string> columns_;
  std::int32_t rowLimit_;
  std::vector<Param> params_;
};

}  // namespace pik_app
