#include "platform/common/sql_text.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

class Scanner {
 public:
  Scanner(std::string_view sql, bool backslashEscapes) : s_(sql), backslash_(backslashEscapes) {}

  SqlScan Run() {
    while (i_ < s_.size() && scan_.error.empty()) Step();
    if (content_) ++scan_.statements;
    return std::move(scan_);
  }

 private:
  unsigned char At(std::size_t k) const { return k < s_.size() ? static_cast<unsigned char>(s_[k]) : 0; }
  bool PrevIsIdent() const { return i_ > 0 && IsIdentChar(At(i_ - 1)); }

  void Step() {
    const unsigned char c = At(i_);
    if (IsBlank(c)) {
      ++i_;
    } else if (c == '-' && At(i_ + 1) == '-') {
      while (i_ < s_.size() && At(i_) != '\n') ++i_;
    } else if (c == '/' && At(i_ + 1) == '*') {
      BlockComment();
    } else if (c == ';') {
      if (content_) ++scan_.statements;
      content_ = false;
      ++i_;
    } else {
      if (!content_ && scan_.statements == 0) scan_.contentBegin = i_;
      content_ = true;
      if (c == '\'') Quoted('\'', EscapePrefixed() || backslash_);
      else if (c == '"') Quoted('"', false);
      else if (c == '$') Dollar();
      else if (c == ':') Colon();
      else if (c == '[') ++brackets_, ++i_;
      else if (c == ']') brackets_ = brackets_ > 0 ? brackets_ - 1 : 0, ++i_;
      else if (c == '?') scan_.questionMark = true, ++i_;
      else ++i_;
      scan_.contentEnd = i_;
    }
  }

  // E'...' (or e'...'), not the end of a longer word.
  bool EscapePrefixed() const {
    if (i_ == 0) return false;
    const unsigned char p = At(i_ - 1);
    if (p != 'e' && p != 'E') return false;
    return i_ < 2 || !IsIdentChar(At(i_ - 2));
  }

  void Quoted(char quote, bool escapes) {
    ++i_;
    for (;;) {
      if (i_ >= s_.size()) {
        scan_.error = quote == '"' ? "a quoted name is not closed" : "a quoted text is not closed";
        return;
      }
      const char c = s_[i_];
      if (escapes && c == '\\') {
        i_ = std::min(i_ + 2, s_.size());  // a backslash at the end escapes nothing
        continue;
      }
      ++i_;
      if (c != quote) continue;
      if (At(i_) == static_cast<unsigned char>(quote)) {  // doubled: the quote itself
        ++i_;
        continue;
      }
      return;
    }
  }

  void BlockComment() {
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

  // $tag$ ... $tag$, $$ ... $$; $1 is a positional parameter and a $ inside
  // a word belongs to the word.
  void Dollar() {
    if (PrevIsIdent() || (At(i_ + 1) >= '0' && At(i_ + 1) <= '9')) {
      ++i_;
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

  void Colon() {
    if (At(i_ + 1) == ':') {  // a cast
      i_ += 2;
      return;
    }
    if (brackets_ > 0 || !IsIdentStart(At(i_ + 1)) || PrevIsIdent()) {
      ++i_;
      return;
    }
    NamedParameter p;
    p.begin = i_;
    std::size_t k = i_ + 1;
    while (k < s_.size() && IsIdentChar(At(k)) && At(k) != '$') ++k;
    p.name.assign(s_.substr(i_ + 1, k - i_ - 1));
    p.end = k;
    scan_.parameters.push_back(std::move(p));
    i_ = k;
  }

  std::string_view s_;
  bool backslash_;
  std::size_t i_ = 0;
  int brackets_ = 0;
  bool content_ = false;
  SqlScan scan_;
};

bool SameParameters(const SqlScan& a, const SqlScan& b) {
  if (a.parameters.size() != b.parameters.size()) return false;
  for (std::size_t k = 0; k < a.parameters.size(); ++k)
    if (a.parameters[k].begin != b.parameters[k].begin || a.parameters[k].end != b.parameters[k].end) return false;
  return true;
}

std::string WithoutColon(const std::string& name) {
  return !name.empty() && name[0] == ':' ? name.substr(1) : name;
}

}  // namespace

SqlScan ScanSql(std::string_view sql, bool backslashEscapes) { return Scanner(sql, backslashEscapes).Run(); }

std::string SingleStatementError(std::string_view sql) {
  if (sql.find('\0') != std::string_view::npos) return "the query holds a null character";
  for (bool escapes : {false, true}) {
    const SqlScan scan = ScanSql(sql, escapes);
    if (!scan.error.empty()) return "the query cannot be read: " + scan.error;
    if (scan.statements == 0) return "the query is empty: give one statement that reads (a SELECT)";
    if (scan.statements > 1) return "the query holds more than one statement: give exactly one";
  }
  return {};
}

BindResult BindNamedParameters(std::string_view sql, Placeholder style,
                               const std::vector<std::pair<std::string, std::string>>& values) {
  BindResult r;
  const SqlScan scan = ScanSql(sql, false);
  if (!scan.error.empty()) {
    r.error = "the query cannot be read: " + scan.error;
    return r;
  }
  const SqlScan other = ScanSql(sql, true);
  if (!other.error.empty() || !SameParameters(scan, other)) {
    r.error =
        "the query's parameters stand inside a text that servers read in two ways (backslash escapes); "
        "write the text without backslashes";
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
  // the same statements, however a server reads its backslashes.
  for (bool escapes : {false, true}) {
    const SqlScan before = ScanSql(sql, escapes), after = ScanSql(r.query.text, escapes);
    if (after.error != before.error || after.statements != before.statements) {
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
