// Rows read from --tsv, --csv or --lines as the table `input` of an
// in-memory database, for the query to pick from. Each record goes into
// the table as it is parsed, so the input is held once, by SQLite.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/delimited.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_app {

// `input` has as many columns as the longest record. With `headerLine` the
// first record names them; a column without a name, or beyond the header
// line, is cN (from c1) or `firstName` for the first, and a name given
// before gets _2, _3, ... Every column holds text, exactly as read; a
// field missing from a short record is null. No records make one column and
// no rows. Raises a Failure for a name SQLite cannot take or a value it
// refuses.
class InputTable {
 public:
  InputTable(sqlite::Connection& conn, bool headerLine, std::string firstName = "c1");
  void Add(const std::vector<std::string_view>& fields, std::size_t line);
  // Makes the table if no record came, and commits.
  void Finish();

 private:
  void Grow(std::size_t columns);
  std::string NameOf(std::size_t column);

  sqlite3* db_;
  bool headerLine_;
  std::string firstName_;
  bool created_ = false, headerSeen_ = false;
  std::vector<std::string> header_;
  std::set<std::string> taken_;  // SQLite compares names without letter case
  std::size_t columns_ = 0;
  sqlite::StatementHandle insert_;
};

// Reads `path` ("-" for standard input) as `dialect` into `input`.
void LoadInputTable(sqlite::Connection& conn, const std::string& path, Dialect dialect, bool headerLine);

}  // namespace pik_app
