// How a statement reaches the driver on a connection of this binding: in
// a transaction of its own that is made read-only where the connection
// can and always rolled back, and as exactly one statement with its named
// parameters bound as real parameters, never pasted into the text.
#pragma once

#include <sql.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/odbc/handle.h"
#include "runtime/rt.h"

namespace odbc {

class Connection;

// The transaction of one statement on a connection that rolls back: opened
// by the connection's guard statement (SET TRANSACTION READ ONLY and the
// like), rolled back when the owner goes, on every path out. Nothing on a
// connection that does not roll back.
class ReadTransaction {
 public:
  // Raises when the guard statement is refused: the statement would not
  // run read-only.
  explicit ReadTransaction(Connection& c);
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  // The rollback's owner, armed before the guard statement runs, so that a
  // refused guard rolls back too.
  struct Rollback {
    SQLHDBC dbc = nullptr;
    ~Rollback();
  } rollback_;
};

// A statement with one query prepared on it and the values of its named
// parameters bound, as texts (UTF-8 bytes where the connection reads them,
// UTF-16 otherwise). Raises, before the text reaches the driver, when it is
// not exactly one statement, holds a bare ? or its parameters do not match
// `parameters`; then the driver's error for a query it rejects.
class PreparedQuery {
 public:
  PreparedQuery(Connection& c, const rt::Text& sql,
                const std::vector<std::pair<std::string, std::string>>& parameters);
  PreparedQuery(const PreparedQuery&) = delete;
  PreparedQuery& operator=(const PreparedQuery&) = delete;

  SQLHSTMT Get() const { return stmt_.Get(); }
  // The columns the query gives, known from preparing it: 0 for a
  // statement that gives no rows, which then has not run.
  SQLSMALLINT ColumnCount();
  // Runs it: SQLExecute's result.
  SQLRETURN Execute();

 private:
  Connection& c_;
  StmtHandle stmt_;
  // The bound values and their lengths, alive until the statement goes.
  std::vector<std::string> narrow_;
  std::vector<std::u16string> wide_;
  std::vector<SQLLEN> lengths_;
};

}  // namespace odbc
