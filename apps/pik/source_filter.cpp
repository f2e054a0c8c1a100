#include "apps/pik/source_filter.h"

#include <algorithm>

#include "apps/pik/failure.h"
#include "platform/common/sql_text.h"

namespace pik_app {

namespace {

constexpr char kAlias[] = "pik_q";
constexpr char kWordPrefix[] = "pik_word";
// The ODBC pattern's escape: not a backslash, which a server that takes
// backslash escapes in texts would read as one.
constexpr char kLikeEscape = '!';
// ODBC: any column is searched as a text of up to this many characters.
constexpr int kOdbcTextLength = 4000;
// As the automation caller numbers a call it cannot make.
constexpr std::int32_t kErrInvalidCall = 5;

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A word as a LIKE pattern that finds it anywhere.
std::string LikePattern(const std::string& word) {
  std::string out = "%";
  for (char c : word) {
    if (c == '%' || c == '_' || c == kLikeEscape) out += kLikeEscape;
    out += c;
  }
  return out + "%";
}

// PostgreSQL's own names, qualified: the database's owner can put
// functions, operators, types and collations of the same names before
// pg_catalog in the search path, and the wrapper's text is pik's, not the
// user's. The query itself keeps the search path it was given.
std::string Pg(const std::string& name) { return "pg_catalog." + name; }
std::string PgOperator(const std::string& op) { return " OPERATOR(pg_catalog." + op + ") "; }
constexpr char kPgText[] = "::pg_catalog.text";

bool IsOdbc(FilterDialect dialect) {
  return dialect == FilterDialect::kOdbc || dialect == FilterDialect::kOdbcPostgres;
}

// ODBC: the column as a text the server can compare, lowered or trimmed.
std::string OdbcText(FilterDialect dialect, const std::string& col) {
  const std::string type = dialect == FilterDialect::kOdbcPostgres ? Pg("varchar") : "VARCHAR";
  return "CAST(" + col + " AS " + type + "(" + std::to_string(kOdbcTextLength) + "))";
}

// Some one of `shown` (column names) holds the word bound as `param`.
std::string AnyHolds(FilterDialect dialect, const std::vector<std::string>& shown, const std::string& param) {
  if (shown.empty())
    return dialect == FilterDialect::kSqlite || dialect == FilterDialect::kOdbc ? "0 = 1" : "false";
  std::string any;
  // SQLite: one call for all the columns, which costs a row less than one each.
  if (dialect == FilterDialect::kSqlite) any.append(kContainsFunction).append("(:").append(param);
  const std::string escape = std::string("'") + kLikeEscape + "'";
  for (const std::string& column : shown) {
    const std::string col = std::string(kAlias) + "." + Quoted(column);
    if (dialect != FilterDialect::kSqlite && !any.empty()) any += " OR ";
    switch (dialect) {
      case FilterDialect::kSqlite: any.append(", ").append(col); break;
      case FilterDialect::kPostgres:
        any.append(Pg("strpos")).append("(").append(Pg("lower")).append("(").append(col).append(kPgText);
        any.append("), :").append(param).append(")").append(PgOperator(">")).append("0");
        break;
      case FilterDialect::kOdbc:
        any.append("LOWER(").append(OdbcText(dialect, col)).append(") LIKE :").append(param);
        any.append(" ESCAPE ").append(escape);
        break;
      case FilterDialect::kOdbcPostgres:
        // LIKE would find its operator by the search path; its escape is
        // what LIKE ... ESCAPE becomes.
        any.append(Pg("lower")).append("(").append(OdbcText(dialect, col)).append(")").append(PgOperator("~~"));
        any.append(Pg("like_escape")).append("(:").append(param).append(", ").append(escape).append(")");
        break;
    }
  }
  if (dialect == FilterDialect::kSqlite) any += ")";
  return any;
}

// PostgreSQL: the value's text as the list sorts it, and whether it reads
// as a number (as ParseCellNumber reads one): blanks around, a sign,
// digits with a '.' fraction and an exponent. Only as long a text and as
// short an exponent as the numeric type surely takes.
constexpr char kPgNumberPattern[] = "^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]{1,3})?$";
constexpr int kPgLongestNumber = 1000;
// Rows that sort alike, in the query's own order.
constexpr char kPgQueryOrder[] = "pg_catalog.row_number() OVER ()";

std::string PgOrder(const std::string& col, const std::string& direction) {
  const std::string text = "COALESCE(" + col + kPgText + ", '')";
  const std::string trimmed = Pg("btrim") + "(" + text + ", ' ')";
  const std::string number = "(" + trimmed + PgOperator("~") + "'" + kPgNumberPattern + "' AND " + Pg("length") +
                             "(" + trimmed + ")" + PgOperator("<=") + std::to_string(kPgLongestNumber) + ")";
  return "CASE WHEN " + number + " THEN 0 WHEN " + trimmed + PgOperator("=") + "'' THEN 2 ELSE 1 END" + direction +
         ", CASE WHEN " + number + " THEN CAST(" + trimmed + " AS " + Pg("numeric") + ") END" + direction +
         ", CASE WHEN NOT " + number + " THEN " + Pg("lower") + "(" + text + ") END COLLATE " + Pg("\"C\"") +
         direction + ", " + kPgQueryOrder;
}

std::string OrderBy(FilterDialect dialect, const std::string& column, bool reversed) {
  const std::string col = std::string(kAlias) + "." + Quoted(column);
  const std::string direction = reversed ? " DESC" : "";
  switch (dialect) {
    case FilterDialect::kSqlite:
      return std::string(kSortKeyFunction) + "(" + col + ")" + direction + ", row_number() OVER ()";
    case FilterDialect::kPostgres: return PgOrder(col, direction);
    case FilterDialect::kOdbc:
      return "CASE WHEN " + col + " IS NULL OR TRIM(" + OdbcText(dialect, col) + ") = '' THEN 1 ELSE 0 END" +
             direction + ", " + col + direction;
    case FilterDialect::kOdbcPostgres:
      return "CASE WHEN " + col + " IS NULL OR " + Pg("btrim") + "(" + OdbcText(dialect, col) + ")" +
             PgOperator("=") + "'' THEN 1 ELSE 0 END" + direction + ", " + col + direction;
  }
  return {};
}

// A parameter name for the words that none of the query's own takes.
std::string WordPrefix(const std::vector<Param>& params) {
  std::string prefix = kWordPrefix;
  auto taken = [&](const std::string& p) {
    return std::any_of(params.begin(), params.end(),
                       [&](const Param& q) { return Lower(q.name).rfind(p, 0) == 0; });
  };
  while (taken(prefix)) prefix += '_';
  return prefix;
}

}  // namespace

FilterQuery WrapFilter(FilterDialect dialect, platform::SqlServers servers, const std::string& sql,
                       const std::vector<std::string>& columns, const std::vector<std::int32_t>& shown,
                       const std::vector<std::string>& words, const std::vector<Param>& params,
                       const terminal::SearchSort& sort) {
  // The bounds of the statement as every server the source may stand for
  // reads it (PostgreSQL with backslash escapes in its texts and without):
  // a tail that one of them reads as code is never cut off, and the cut
  // never falls inside one of their texts.
  const platform::SqlScan scan = platform::ScanSql(sql, servers);
  if (!scan.error.empty()) throw Failure{"the query cannot be filtered at the source: " + scan.error};
  FilterQuery q;
  q.params = params;
  // On a line of its own: a comment at the query's end stays inside. What
  // stands before its first word is left out, since an empty statement
  // there (";SELECT ...") would end the wrapper's.
  q.sql = "SELECT * FROM (\n" + sql.substr(scan.contentBegin, scan.contentEnd - scan.contentBegin) + "\n) AS " +
          kAlias;
  std::vector<std::string> shownNames;
  for (std::int32_t c : words.empty() ? std::vector<std::int32_t>{} : shown) {
    if (c < 0 || static_cast<std::size_t>(c) >= columns.size())
      throw Failure{"the query has no column " + std::to_string(c + 1) + " to filter"};
    shownNames.push_back(columns[static_cast<std::size_t>(c)]);
  }
  const std::string prefix = WordPrefix(params);
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string name = prefix + std::to_string(w + 1);
    q.sql += (w == 0 ? "\nWHERE (" : "\n  AND (") + AnyHolds(dialect, shownNames, name) + ")";
    // With no column to look in, nothing matches and no word is bound:
    // a value the text does not use is refused by the binding.
    if (shownNames.empty()) continue;
    q.params.push_back({name, IsOdbc(dialect) ? LikePattern(words[w]) : words[w]});
  }
  if (sort.column >= 0) {
    if (static_cast<std::size_t>(sort.column) >= columns.size())
      throw Failure{"the query has no column " + std::to_string(sort.column + 1) + " to sort by"};
    q.sql += "\nORDER BY " + OrderBy(dialect, columns[static_cast<std::size_t>(sort.column)], sort.reversed);
  }
  return q;
}

std::optional<std::string> RepeatedColumn(const std::vector<std::string>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (Lower(columns[i]) == Lower(columns[j])) return columns[i];
  return std::nullopt;
}

SourceFilter::SourceFilter(Source& source, std::string sql, std::vector<std::string> columns,
                           std::int32_t rowLimit, std::vector<Param> params)
    : source_(source),
      sql_(std::move(sql)),
      columns_(std::move(columns)),
      rowLimit_(rowLimit),
      params_(std::move(params)) {}

terminal::SearchResult SourceFilter::Find(const terminal::SearchRequest& request) {
  FilterQuery q;
  try {
    q = WrapFilter(source_.Filtering(), source_.QueryServers(), sql_, columns_, request.columns, request.words,
                   params_, request.sort);
  } catch (const Failure& f) {
    throw rt::Error(kErrInvalidCall, rt::FromUtf8(f.message));
  }
  source_.SetReading(rowLimit_, q.params);
  terminal::SearchResult result;
  result.rows = source_.Data().CreateRecordset();
  result.rows->SetCursorLocation(host::kUseClient);
  result.rows->Open(rt::FromUtf8(q.sql), source_.Connection(), host::kOpenForwardOnly, host::kLockReadOnly,
                    host::kCmdText);
  result.cut = source_.LastResultCut();
  return result;
}

}  // namespace pik_app
