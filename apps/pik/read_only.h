// The command only reads: every statement is checked before it runs, on
// any SQLite connection the command opens (a file opened read-only, or the
// in-memory table of --tsv/--csv, which SQLite would let a query write to
// or attach files from).
#pragma once

#include <string>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/options.h"

struct sqlite3;

namespace pik_app {

// While it lives, every statement prepared on `db` may only read: an
// authorizer refuses writing, attaching, schema changes, transactions and
// pragmas, and no database may be attached. `db` must outlive it.
class ReadOnlyGuard {
 public:
  explicit ReadOnlyGuard(sqlite3* db);
  ~ReadOnlyGuard();
  ReadOnlyGuard(const ReadOnlyGuard&) = delete;
  ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;

  sqlite3* Db() const { return db_; }
  // Whether the authorizer refused something since the last reset, to
  // tell a refused query from one SQLite rejects for itself.
  bool Refused() const { return refused_; }
  void NoteRefusal() { refused_ = true; }
  void ResetRefusal() { refused_ = false; }

 private:
  sqlite3* db_;
  bool refused_ = false;
};

// What the query gives, found by preparing it without running it.
struct QueryShape {
  std::vector<std::string> columns;
};

// Prepares `sql` on the guarded connection and checks it: one statement, that only reads,
// yields rows, and whose named parameters are exactly `params`. Raises a
// Failure with SQLite's own message, or with what is wrong.
QueryShape CheckQuery(ReadOnlyGuard& guard, const std::string& sql, const std::vector<Param>& params);

}  // namespace pik_app
