// The lexical reading of a query text that the server routes need before
// they hand it over: how many statements it holds, and where its named
// parameters (:NAME) stand, so that they are bound as real parameters and
// never pasted into the text.
//
// The reading is PostgreSQL's, which is standard SQL's with more: 'texts'
// ('' inside, and E'...' with backslash escapes), "identifiers", $tag$
// dollar quotes$tag$, -- line comments and nested /* */ comments. A colon
// inside brackets is an array slice (a[1:n]) and a double colon a cast
// (x::int); neither is a parameter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// `backslashEscapes`: whether a plain '...' text takes backslash escapes,
// as a server without standard-conforming strings reads it.
SqlScan ScanSql(std::string_view sql, bool backslashEscapes = false);

// Empty when `sql` is exactly one statement however a server reads its
// texts (with or without backslash escapes); otherwise the reason, as a
// sentence for the user.
std::string SingleStatementError(std::string_view sql);

struct BoundQuery {
  std::string text;                 // every :NAME replaced by its placeholder
  std::vector<std::string> values;  // one per placeholder number (kNumbered) or place (kQuestion)
};

// Replaces the named parameters of `sql` by placeholders and lines up their
// values. Raises nothing: `error` says why it cannot be done (a name the
// query holds without a value, a value the query does not use, a text
// that does not read through). Names match without regard to ASCII case,
// with or without a leading colon in `values`.
struct BindResult {
  std::string error;
  BoundQuery query;
};
BindResult BindNamedParameters(std::string_view sql, Placeholder style,
                               const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace platform
