/*
 * Checks a query by preparing it, without running it. ReadOnlyGuard installs an authorizer that
 * SQLite calls while it compiles a statement, and CheckQuery compiles under it, then tests the
 * statement and its parameters and returns the column names. The two share the guard's refusal
 * flag, which the authorizer sets and CheckQuery clears before preparing and reads after a
 * failure.
 */
#include "apps/pik/read_only.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace pik_app {

namespace {

int ReadOnlyAuthorizer(void* guard, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    // An allow list: an action code not named above is refused, including any that a newer SQLite
    // adds.
    default:
      static_cast<ReadOnlyGuard*>(guard)->NoteRefusal();
      return SQLITE_DENY;
  }
}

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

// Copies the text at once, because SQLite owns it and a later call on the connection may overwrite
// it.
std::string Message(sqlite3* db) {
  const char* m = sqlite3_errmsg(db);
  return m != nullptr ? m : "unknown SQLite error";
}

// Whether what follows the first statement holds another one (anything but
// blanks, semicolons and comments).
bool HoldsAnotherStatement(sqlite3* db, const char* tail) {
  while (tail != nullptr && *tail != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &raw, &next);
    Statement stmt(raw);
    // A tail that does not compile counts as another statement too. For "SELECT 1;; " the tail ";
    // " compiles to no statement, then the blank does the same and the end is reached, so the
    // answer is false.
    if (rc != SQLITE_OK || stmt != nullptr) return true;
    if (next == tail) return false;
    tail = next;
  }
  return false;
}

}  // namespace

ReadOnlyGuard::ReadOnlyGuard(sqlite3* db) : db_(db) {
  // SQLite keeps this pointer, so the guard must stay at its address, which is why it cannot be
  // copied.
  sqlite3_set_authorizer(db, ReadOnlyAuthorizer, this);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

// Removes the authorizer before its pointer to the guard dangles; the limit and settings made by
// the constructor stay on the connection.
ReadOnlyGuard::~ReadOnlyGuard() { sqlite3_set_authorizer(db_, nullptr, nullptr); }

QueryShape CheckQuery(ReadOnlyGuard& guard, const std::string& sql, const std::vector<Param>& params) {
  sqlite3* db = guard.Db();
  guard.ResetRefusal();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  Statement stmt(raw);
  // Tested before SQLite's own message is used, since a refusal would otherwise read only as a
  // lack of authorization.
  if (rc != SQLITE_OK && guard.Refused())
    Fail("the query would change the database or the connection (writing, ATTACH, a pragma, a transaction); "
         "pik only reads");
  if (rc != SQLITE_OK) Fail(Message(db));
  // Blank or comment-only text prepares without an error but yields no statement.
  if (stmt == nullptr) Fail("the query is empty");
  if (HoldsAnotherStatement(db, tail)) Fail("the query holds more than one statement; give one SELECT");
  // Also what the authorizer lets through, such as VACUUM, must not write.
  if (!sqlite3_stmt_readonly(stmt.get())) Fail("the query would write to the database; pik only reads");
  const int columns = sqlite3_column_count(stmt.get());
  if (columns == 0) Fail("the query returns no rows to pick from");

  const int count = sqlite3_bind_parameter_count(stmt.get());
  // SQLite numbers parameters from 1 and returns names with their prefix, so name + 1 drops the
  // colon. A bare ? has a null name; ?5, @a and $a fail the colon test. A :a used twice is one
  // parameter.
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt.get(), i);
    if (name == nullptr || name[0] != ':')
      Fail(std::string("the query's parameter ") + (name != nullptr ? name : "?") +
           " has no name; pik binds :NAME with --param NAME=VALUE");
    const auto given = std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.name == name + 1; });
    if (given == params.end()) Fail(std::string("the query's parameter ") + name + " has no --param " + (name + 1));
  }
  // The reverse check: the loop above finds parameters without a value, this one finds values the
  // query does not use.
  for (const Param& p : params)
    if (sqlite3_bind_parameter_index(stmt.get(), (":" + p.name).c_str()) == 0)
      Fail("--param " + p.name + ": the query has no :" + p.name);

  QueryShape shape;
  for (int i = 0; i < columns; ++i) {
    const char* n = sqlite3_column_name(stmt.get(), i);
    shape.columns.emplace_back(n != nullptr ? n : "");
  }
  return shape;
}

}  // namespace pik_app
