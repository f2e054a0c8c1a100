// Where the rows come from: the one place that turns the options into an
// open connection for the control, and into what the command asks of it
// before any dialog (the query's shape, the cut, the bound parameters).
// A SQLite file (--db), tab- or comma-separated rows (--tsv, --csv)
// loaded into an in-memory SQLite table `input`, or a server database
// through ODBC (--odbc, --odbc-file, --odbc-env, --dsn) or libpq (--pg,
// --pg-file, --pg-env).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/options.h"
#include "host/data_access.h"
#include "platform/common/sql_text.h"

namespace pik_app {

// What the query gives, found without running it.
struct QueryShape {
  std::vector<std::string> columns;
};

// How the source's query language says that a column holds a word. ODBC's
// generic SQL comes in two forms: one for any data source, and one for
// PostgreSQL, where every function, operator, type and collation of its
// own is named in pg_catalog, so that none of the same name that the
// database's search path puts first is reached (kPostgres is written so
// too).
enum class FilterDialect { kSqlite, kPostgres, kOdbc, kOdbcPostgres };
// SQLite: the connection's function that tells whether a value, shown as
// the list shows it and folded as the filter folds, holds a folded word.
inline constexpr char kContainsFunction[] = "pik_contains";
// SQLite: the connection's function that gives a value's sort key, shown as
// the list shows it, as a blob that orders as the list sorts (SortKeyOf).
inline constexpr char kSortKeyFunction[] = "pik_sort_key";

// The servers a source of a dialect may hand its query to, whose reading
// of it counts where it is wrapped.
inline platform::SqlServers ServersOf(FilterDialect dialect) {
  switch (dialect) {
    case FilterDialect::kSqlite: return platform::SqlServers::kSqlite;
    case FilterDialect::kPostgres:
    case FilterDialect::kOdbcPostgres: return platform::SqlServers::kPostgres;
    case FilterDialect::kOdbc: return platform::SqlServers::kAny;
  }
  return platform::SqlServers::kAny;
}

class Source {
 public:
  virtual ~Source() = default;
  // The connection handed to the control, and the data access that opens
  // recordsets on it.
  virtual host::ConnectionRef Connection() const = 0;
  virtual host::DataAccess& Data() = 0;
  // Checks the query without running it; raises a Failure.
  virtual QueryShape Check(const std::string& sql, const std::vector<Param>& params) = 0;
  // For the recordsets opened from now on: at most `rowLimit` records
  // (0: all), and the parameters' values.
  virtual void SetReading(std::int32_t rowLimit, const std::vector<Param>& params) = 0;
  // Whether the last result read stopped at the row limit with more left.
  virtual bool LastResultCut() const = 0;
  // Whether Cancel can stop a statement while it runs (on a server), and
  // the request to stop it, made from another thread.
  virtual bool Cancellable() const { return false; }
  // For --lines: line `n` of the input (the table's rowid) exactly as it
  // was read, bytes that are not UTF-8 included.
  virtual std::string InputLine(std::int64_t n) {
    (void)n;
    return {};
  }
  virtual void Cancel() {}
  virtual FilterDialect Filtering() const = 0;
  // The servers whose reading of the query counts: for ODBC, the one its
  // driver names.
  virtual platform::SqlServers QueryServers() const { return ServersOf(Filtering()); }
  // From another thread: stops what the source runs, as soon as it can
  // (a query a newer filter made stale).
  // An Interrupt holds until this: also for a statement that had yet to
  // start when it came. Called from the thread that interrupts, between
  // one search and the next.
  virtual void Interrupt() { Cancel(); }
  virtual void ClearInterrupt() {}
  // Drops the server connection, from another thread, so that a statement
  // waiting on a server that answers nothing returns; the source is not
  // used after it. None by default: the program then ends without it.
  virtual void Abandon() {}
};

// Raises a Failure when the data cannot be had: the database is not a
// regular file or cannot be opened, the input cannot be read or parsed.
// `sampleDb` is the database of --demo.
std::unique_ptr<Source> OpenSource(const Options& options, const std::string& sampleDb);

}  // namespace pik_app
