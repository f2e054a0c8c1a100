// The lexical reading of a query text that the server routes need before
// they hand it over: how many statements it holds, where they begin and
// end, and where its named parameters (:NAME) stand, so that they are
// bound as real parameters and never pasted into the text.
//
// Two servers' rules, each as its own scanner reads a text:
// - PostgreSQL: 'texts' ('' inside; E'...' with backslash escapes, and
//   plain ones too where standard_conforming_strings is off; B'...' and
//   X'...' end at the next quote; U&'...' as plain), texts that continue
//   across a line end ('a'<newline>'b'), "identifiers" and U&"...",
//   $tag$ dollar quotes$tag$ ($1 is a parameter), -- comments that end at
//   a line feed or a carriage return, nested /* */ comments. A colon
//   inside brackets is an array slice (a[1:n]) and a double colon a cast
//   (x::int); neither is a parameter.
// - SQLite: 'texts', "names", `names` and [names], -- comments that end at
//   a line feed only, /* */ comments that do not nest and may stay open,
//   and $, @, # and : variables, which may hold (...).
// A vertical tab is no blank to either (PostgreSQL before 16, SQLite).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "runtime/export.h"

namespace platform {

// How a data source writes the place of a bound parameter.
enum class Placeholder {
  kQuestion,  // ?, in order of appearance (ODBC)
  kNumbered,  // $1, $2, ...; a name used twice keeps its number (libpq)
};

struct NamedParameter {
  std::string name;                // without its colon
  std::size_t begin = 0, end = 0;  // the ":NAME" in the text
};

struct SqlScan {
  // Empty when the text reads through; otherwise why it does not (an
  // unclosed quote or comment), for a message.
  std::string error;
  // Statements that hold more than blanks and comments; a trailing
  // semicolon makes no statement of its own.
  int statements = 0;
  std::vector<NamedParameter> parameters;
  // A question mark outside quotes and comments: a positional marker to a
  // driver that takes them.
  bool questionMark = false;
  // Where the first statement's text begins and the last one's ends: what
  // comes before and after is blanks, comments and semicolons only.
  std::size_t contentBegin = 0;
  std::size_t contentEnd = 0;
};

enum class SqlDialect { kPostgres, kSqlite };

// One server's way of reading a text.
struct SqlReading {
  SqlDialect dialect = SqlDialect::kPostgres;
  // PostgreSQL: whether a plain '...' text takes backslash escapes, as a
  // server without standard-conforming strings reads it.
  bool backslashEscapes = false;
};

PIK_API SqlScan ScanSql(std::string_view sql, SqlReading reading = {});

// The servers a route may hand a text to. A reading of the text holds for
// the route only where every one of their readings agrees.
enum class SqlServers {
  kPostgres,  // PostgreSQL, with standard-conforming strings on or off (libpq)
  kSqlite,    // SQLite (its own files)
  kAny,       // either of them, behind a driver (ODBC)
};

// The servers an ODBC driver stands for, by the name it gives its server
// (SQL_DBMS_NAME): PostgreSQL, SQLite, or any for a name pik does not know.
PIK_API SqlServers ServersOfDbms(std::string_view dbmsName);

// The reading all of `servers` agree on: the same statements, the same
// bounds of them and the same parameters; a question mark where any
// of them sees one. `error` says why there is none: a text that does not
// read, or one that reads in two ways.
PIK_API SqlScan ScanSql(std::string_view sql, SqlServers servers);

// Empty when `sql` is exactly one statement as all of `servers` read it;
// otherwise the reason, as a sentence for the user.
PIK_API std::string SingleStatementError(std::string_view sql, SqlServers servers);

struct BoundQuery {
  std::string text;                 // every :NAME replaced by its placeholder
  std::vector<std::string> values;  // one per placeholder number (kNumbered) or place (kQuestion)
};

// Replaces the named parameters of `sql` by placeholders and lines up their
// values. Raises nothing: `error` says why it cannot be done (a name the
// query holds without a value, a value the query does not use, a text
// that does not read through or reads in two ways to `servers`). Names
// match without regard to ASCII case, with or without a leading colon in
// `values`.
struct BindResult {
  std::string error;
  BoundQuery query;
};
PIK_API BindResult BindNamedParameters(std::string_view sql, Placeholder style, SqlServers servers,
                                       const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace platform
