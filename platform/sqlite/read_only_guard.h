// A SQLite connection that only reads, whatever the query says: every
// statement prepared on it is checked before it runs. For a program that
// runs its user's query text on a file opened read-only, or on an
// in-memory table that SQLite would let the query write to or attach
// files from.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_data.h"
#include "runtime/export.h"

namespace sqlite {

// A query that the guard refuses: its description says why.
inline constexpr std::int32_t kErrRefused = 3251;

// While it lives, every statement prepared on `db` may only read: an
// authorizer refuses writing, attaching, schema changes, transactions,
// pragmas that set or change anything, and fts3_tokenizer; no database may
// be attached; extensions cannot be loaded, and a query that calls
// load_extension is refused; a pragma's table (pragma_user_version) is
// refused as the pragma is. Reading table-valued functions
// (json_each, pragma_table_info), virtual tables and full-text MATCH stays
// allowed. `db` must outlive it.
class PIK_API ReadOnlyGuard {
 public:
  explicit ReadOnlyGuard(sqlite3* db);
  ~ReadOnlyGuard();
  ReadOnlyGuard(const ReadOnlyGuard&) = delete;
  ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;

  sqlite3* Db() const { return db_; }
  // What the authorizer refused first since the last reset, as the end of a
  // sentence ("would write to the table t"); empty when it refused nothing.
  const std::string& Refusal() const { return refusal_; }
  void NoteRefusal(std::string what) {
    if (refusal_.empty()) refusal_ = std::move(what);
  }
  void ResetRefusal() { refusal_.clear(); }
  // Whether SQLite knows a pragma of this name.
  bool IsPragma(std::string_view name) const { return pragmas_.find(name) != pragmas_.end(); }

 private:
  static constexpr char kPragmaListQuery[] = "SELECT name FROM pragma_pragma_list";
  sqlite3* db_;
  std::string refusal_;
  std::set<std::string, std::less<>> pragmas_;
};

// Prepares `sql` on the guarded connection without running it and checks
// it: one statement, that only reads, yields rows, and whose named
// parameters are exactly those of `params` (names without their colon).
// Returns the names of its columns. Raises an rt::Error: kErrRefused with
// what is wrong, or SQLite's own code and message.
PIK_API std::vector<std::string> CheckReadQuery(ReadOnlyGuard& guard, const std::string& sql,
                                                const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace sqlite
