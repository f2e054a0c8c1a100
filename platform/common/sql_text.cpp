#include "platform/common/sql_text.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || IsDigit(c) || c == '$'; }
// Both servers' blanks; a vertical tab is none (an error to both).
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }
// The blanks before the line end that lets a PostgreSQL text go on.
bool IsLineBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// How the inside of a '...' text reads.
enum class TextKind {
  kPlain,    // '' is a quote
  kEscaped,  // '' is a quote, and a backslash takes the next byte with it
  kBits,     // B'...', X'...': the next quote ends it
};

class Scanner {
 public:
  Scanner(std::string_view sql, SqlReading reading)
      : s_(sql), pg_(reading.dialect == SqlDialect::kPostgres), backslash_(pg_ && reading.backslashEscapes) {}

  SqlScan Run() {
    while (i_ < s_.size() && scan_.error.empty()) Step();
    // Counts a last statement that no semicolon ends. "SELECT 1; SELECT 2" gets one from the
    // semicolon and one here; "SELECT 1;" gets none here, because the semicolon cleared content_.
    if (content_) ++scan_.statements;
    // Moves the result out, so a Scanner can be run only once.
    return std::move(scan_);
  }

 private:
  // Reads past the end as 0, which is neither a blank nor part of a name, so the callers can look
  // ahead without checking bounds.
  unsigned char At(std::size_t k) const { return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0; }
  bool PrevIsIdent() const { return i_ > 0 && IsIdentChar(At(i_ - 1)); }

  void Step() {
    const unsigned char c = At(i_);
    if (IsBlank(c)) {
      ++i_;
    } else if (c == '-' && At(i_ + 1) == '-') {
      i_ = LineCommentEnd(i_);
    } else if (c == '/' && At(i_ + 1) == '*') {
      BlockComment();
    } else if (c == ';') {
      if (content_) ++scan_.statements;
      content_ = false;
      ++i_;
    } else {
      if (!content_ && scan_.statements == 0) scan_.contentBegin = i_;
      content_ = true;
      Token();
      scan_.contentEnd = i_;
    }
  }

  // One token of a statement. Words and numbers are taken whole, so that a
  // quote or a $ after them is seen where the server sees it: E'...' is a
  // prefixed text, abe'...' a word and a text, a$b$ one word.
  void Token() {
    const unsigned char c = At(i_);
    if (IsIdentStart(c)) Word();
    else if (IsDigit(c)) Number();
    else if (c == '\'') Text(backslash_ ? TextKind::kEscaped : TextKind::kPlain);
    else if (c == '"') QuotedName('"');
    else if (!pg_ && c == '`') QuotedName('`');
    else if (!pg_ && c == '[') BracketName();
    else if (pg_ && c == '$') Dollar();
    else if (!pg_ && (c == '$' || c == '@' || c == '#')) SqliteVariable(i_ + 1);
    else if (c == ':') Colon();
    else if (c == '[') ++brackets_, ++i_;
    else if (c == ']') brackets_ = brackets_ > 0 ? brackets_ - 1 : 0, ++i_;
    else if (c == '?') scan_.questionMark = true, ++i_;
    else ++i_;
  }

  void Word() {
    const std::size_t from = i_;
    while (i_ < s_.size() && IsIdentChar(At(i_))) ++i_;
    if (i_ - from != 1) return;
    const unsigned char w = LowerAscii(static_cast<char>(At(from)));
    const unsigned char next = At(i_);
    if (next == '\'' && (w == 'x' || (pg_ && w == 'b'))) Text(TextKind::kBits);  // SQLite's X'' blob too
    else if (next == '\'' && pg_ && w == 'e') Text(TextKind::kEscaped);
    else if (pg_ && w == 'u' && next == '&' && At(i_ + 1) == '\'') ++i_, Text(TextKind::kPlain);
    else if (pg_ && w == 'u' && next == '&' && At(i_ + 1) == '"') ++i_, QuotedName('"');
  }

  // Digits, a point, an exponent and whatever word follows at once: to
  // both servers a number with letters after it is one bad token.
  void Number() {
    while (i_ < s_.size() && (IsDigit(At(i_)) || At(i_) == '.' || (At(i_) == '_' && IsDigit(At(i_ + 1))))) ++i_;
    if (IsIdentStart(At(i_)))
      while (i_ < s_.size() && IsIdentChar(At(i_))) ++i_;
  }

  // A -- comment runs to the line's end: a carriage return ends it for
  // PostgreSQL too.
  std::size_t LineCommentEnd(std::size_t k) const {
    while (k < s_.size() && At(k) != '\n' && (!pg_ || At(k) != '\r')) ++k;
    return k;
  }

  void Text(TextKind kind) {
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) {
        scan_.error = "a quoted text is not closed";
        return;
      }
      const char c = s_[i_];
      if (kind == TextKind::kEscaped && c == '\\') {
        i_ = std::min(i_ + 2, s_.size());  // a backslash at the end escapes nothing
        continue;
      }
      ++i_;
      if (c != '\'') continue;
      if (kind != TextKind::kBits && At(i_) == '\'') {  // doubled: the quote itself
        ++i_;
        continue;
      }
      const std::size_t more = pg_ ? Continuation(i_) : 0;
      if (more == 0) return;
      i_ = more;  // the same text goes on, read as it began
    }
  }

  // PostgreSQL's 'a'<newline>'b': blanks and -- comments with at least one
  // line end between a text's closing quote at `k` and another quote
  // continue the text. Where the next text's inside starts; 0 for none.
  std::size_t Continuation(std::size_t k) const {
    for (;;) {
      if (IsLineBlank(At(k))) ++k;
      else if (At(k) == '-' && At(k + 1) == '-') k = LineCommentEnd(k);
      else break;
    }
    if (!IsLineEnd(At(k))) return 0;
    for (;;) {
      if (IsBlank(At(k))) ++k;
      else if (At(k) == '-' && At(k + 1) == '-' && IsLineEnd(At(LineCommentEnd(k)))) k = LineCommentEnd(k);
      else break;
    }
    return At(k) == '\'' ? k + 1 : 0;
  }

  void QuotedName(char quote) {
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) {
        scan_.error = "a quoted name is not closed";
        return;
      }
      if (s_[i_++] != quote) continue;
      if (At(i_) != static_cast<unsigned char>(quote)) return;
      ++i_;  // doubled: the quote itself
    }
  }

  // SQLite's [name]: to the first ], nothing escaped.
  void BracketName() {
    const std::size_t close = s_.find(']', i_ + 1);
    if (close == std::string_view::npos) {
      scan_.error = "a quoted name is not closed";
      return;
    }
    i_ = close + 1;
  }

  void BlockComment() {
    if (!pg_) {  // SQLite: no nesting, and an open comment ends with the text
      const std::size_t close = s_.find("*/", i_ + 2);
      i_ = close == std::string_view::npos ? s_.size() : close + 2;
      return;
    }
    int depth = 0;
    while (i_ < s_.size()) {
      if (At(i_) == '/' && At(i_ + 1) == '*') {
        ++depth, i_ += 2;
      } else if (At(i_) == '*' && At(i_ + 1) == '/') {
        i_ += 2;
        if (--depth == 0) return;
      } else {
        ++i_;
      }
    }
    scan_.error = "a comment is not closed";
  }

  // $tag$ ... $tag$, $$ ... $$; $1 is a positional parameter.
  void Dollar() {
    if (IsDigit(At(i_ + 1))) {  // digits only: "$1.a$$" is $1, a point and a word
      ++i_;
      while (i_ < s_.size() && (IsDigit(At(i_)) || (At(i_) == '_' && IsDigit(At(i_ + 1))))) ++i_;
      if (IsIdentStart(At(i_)))
        while (i_ < s_.size() && IsIdentChar(At(i_))) ++i_;
      return;
    }
    std::size_t k = i_ + 1;
    if (IsIdentStart(At(k))) {
      while (k < s_.size() && IsIdentChar(At(k)) && At(k) != '$') ++k;
    }
    if (At(k) != '$') {
      ++i_;
      return;
    }
    const std::string_view tag = s_.substr(i_, k + 1 - i_);
    const std::size_t close = s_.find(tag, k + 1);
    if (close == std::string_view::npos) {
      scan_.error = "a dollar-quoted text is not closed";
      return;
    }
    i_ = close + tag.size();
  }

  // The rest of a SQLite variable's name from `k`: word characters, ::
  // and a (...) without blanks, which may hold any character but a blank.
  void SqliteVariable(std::size_t k) {
    bool named = false;
    for (;;) {
      if (IsIdentChar(At(k))) {
        named = true, ++k;
      } else if (At(k) == '(' && named) {
        while (k < s_.size() && !IsBlank(At(k)) && At(k) != ')') ++k;
        if (At(k) == ')') ++k;
        break;
      } else if (At(k) == ':' && At(k + 1) == ':') {
        k += 2;
      } else {
        break;
      }
    }
    i_ = std::max(k, i_ + 1);
  }

  void Colon() {
    if (At(i_ + 1) == ':') {  // a cast
      i_ += 2;
      return;
    }
    std::size_t k = i_ + 1;
    if (brackets_ == 0 && IsIdentStart(At(k)) && !PrevIsIdent()) {
      while (k < s_.size() && IsIdentChar(At(k)) && At(k) != '$') ++k;
      scan_.parameters.push_back({std::string(s_.substr(i_ + 1, k - i_ - 1)), i_, k});
    }
    if (pg_) i_ = k;
    else SqliteVariable(i_ + 1);  // SQLite takes the rest of its name with it
  }

  std::string_view s_;
  bool pg_;
  bool backslash_;
  std::size_t i_ = 0;
  int brackets_ = 0;
  bool content_ = false;
  SqlScan scan_;
};

// Comparing positions is enough when both scans read the same text, since equal positions then
// mean equal names.
bool SameParameters(const SqlScan& a, const SqlScan& b) {
  if (a.parameters.size() != b.parameters.size()) return false;
  for (std::size_t k = 0; k < a.parameters.size(); ++k)
    if (a.parameters[k].begin != b.parameters[k].begin || a.parameters[k].end != b.parameters[k].end) return false;
  return true;
}

bool SameReading(const SqlScan& a, const SqlScan& b) {
  return a.statements == b.statements && a.contentBegin == b.contentBegin && a.contentEnd == b.contentEnd &&
         SameParameters(a, b);
}

constexpr SqlReading kStandard = {SqlDialect::kPostgres, false};
constexpr SqlReading kBackslashes = {SqlDialect::kPostgres, true};
constexpr SqlReading kSqlite = {SqlDialect::kSqlite, false};

std::vector<SqlReading> ReadingsOf(SqlServers servers) {
  switch (servers) {
    case SqlServers::kPostgres: return {kStandard, kBackslashes};
    case SqlServers::kSqlite: return {kSqlite};
    case SqlServers::kAny: return {kStandard, kBackslashes, kSqlite};
  }
  return {};
}

std::string WithoutColon(const std::string& name) {
  return !name.empty() && name[0] == ':' ? name.substr(1) : name;
}

}  // namespace

SqlScan ScanSql(std::string_view sql, SqlReading reading) { return Scanner(sql, reading).Run(); }

SqlServers ServersOfDbms(std::string_view dbmsName) {
  if (dbmsName == "PostgreSQL") return SqlServers::kPostgres;
  if (dbmsName == "SQLite") return SqlServers::kSqlite;
  return SqlServers::kAny;
}

SqlScan ScanSql(std::string_view sql, SqlServers servers) {
  const std::vector<SqlReading> readings = ReadingsOf(servers);
  SqlScan first = ScanSql(sql, readings.front());
  for (std::size_t k = 1; k < readings.size() && first.error.empty(); ++k) {
    const SqlScan other = ScanSql(sql, readings[k]);
    if (!other.error.empty()) {
      first.error = other.error;
    } else if (!SameReading(first, other)) {
      first.error = readings[k].dialect == SqlDialect::kSqlite
                        ? "PostgreSQL and SQLite read it in different ways (a comment, a quote or a $ that "
                          "one of them ends elsewhere)"
                        : "a server reads it in two ways, with and without backslash escapes in its texts; "
                          "write a text with backslashes as E'...'";
    }
    first.questionMark = first.questionMark || other.questionMark;
  }
  return first;
}

std::string SingleStatementError(std::string_view sql, SqlServers servers) {
  if (sql.find('\0') != std::string_view::npos) return "the query holds a null character";
  const SqlScan scan = ScanSql(sql, servers);
  if (!scan.error.empty()) return "the query cannot be read: " + scan.error;
  if (scan.statements == 0) return "the query is empty: give one statement that reads (a SELECT)";
  if (scan.statements > 1) return "the query holds more than one statement: give exactly one";
  return {};
}

BindResult BindNamedParameters(std::string_view sql, Placeholder style, SqlServers servers,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  BindResult r;
  const SqlScan scan = ScanSql(sql, servers);
  if (!scan.error.empty()) {
    r.error = "the query cannot be read: " + scan.error;
    return r;
  }
  // The values by name, letter case aside, looked up, not searched for: a
  // filter of many words binds as many values.
  std::unordered_map<std::string, std::size_t> byName;  // the first value of the name
  std::vector<std::size_t> firstOf(values.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    firstOf[k] = byName.emplace(LowerName(WithoutColon(values[k].first)), k).first->second;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (firstOf[k] != k) {
      r.error = "two values are given for :" + WithoutColon(values[firstOf[k]].first);
      return r;
    }
  auto valueIndex = [&](std::string_view name) -> std::ptrdiff_t {
    const auto it = byName.find(LowerName(name));
    return it == byName.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  };

  std::vector<bool> used(values.size(), false);
  std::vector<std::size_t> numberOf(values.size(), 0);  // kNumbered: 1-based, 0 for not yet
  std::size_t from = 0;
  for (const NamedParameter& p : scan.parameters) {
    const std::ptrdiff_t k = valueIndex(p.name);
    if (k < 0) {
      r.error = "the query uses :" + p.name + ", but no value is given for it";
      return r;
    }
    // A $ right after the name reads as part of the word here and as the
    // start of a dollar quote after a placeholder: refused, not guessed.
    if (p.end < sql.size() && sql[p.end] == '$') {
      r.error = "the query has a $ right after :" + p.name + "; put a blank between them";
      return r;
    }
    const auto v = static_cast<std::size_t>(k);
    r.query.text.append(sql.substr(from, p.begin - from));
    if (style == Placeholder::kQuestion) {
      r.query.text.push_back('?');
      r.query.values.push_back(values[v].second);
    } else {
      if (numberOf[v] == 0) {
        r.query.values.push_back(values[v].second);
        numberOf[v] = r.query.values.size();
      }
      // After a $ the placeholder would make a dollar quote ($$1): a blank
      // keeps them apart.
      if (!r.query.text.empty() && r.query.text.back() == '$') r.query.text.push_back(' ');
      r.query.text.push_back('$');
      r.query.text.append(std::to_string(numberOf[v]));
    }
    used[v] = true;
    from = p.end;
  }
  r.query.text.append(sql.substr(from));
  // The server reads the bound text: it must read as the query did, with
  // the same statements, in every reading of the route's servers, and no
  // colon that was none may have become a parameter (":a:b" as "?:b").
  for (const SqlReading reading : ReadingsOf(servers)) {
    const SqlScan before = ScanSql(sql, reading), after = ScanSql(r.query.text, reading);
    if (after.error != before.error || after.statements != before.statements || !after.parameters.empty()) {
      r.error = "the query's parameters stand where a placeholder would change how the query reads";
      r.query = {};
      return r;
    }
  }
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!used[k]) {
      r.error = "a value is given for :" + WithoutColon(values[k].first) + ", but the query does not use it";
      r.query = {};
      return r;
    }
  return r;
}

}  // namespace platform
