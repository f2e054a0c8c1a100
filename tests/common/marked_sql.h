// Query texts whose reading a real server shows. A marker " :mK " in a text
// is a named parameter to pik's scanner wherever the scanner takes it for
// code; the server is given the text with every marker written as "+2^K",
// so that each statement's one value is the sum of the markers the server
// read as code. The statements are "select 0" and what follows it.
//
// The generator builds such texts from fragments (comments, texts in every
// kind of quote, dollar quotes, line ends of both kinds, semicolons) that
// each server parses however it reads them; where the server's reading
// and pik's differ, the values, their count or an error tell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/common/sql_text.h"

namespace pik_test {

constexpr int kMaxMarker = 50;  // 2^50 and their sums stay within a bigint

// The text as the server is given it: each ":mK" as "+2^K".
inline std::string ForServer(const std::string& marked) {
  std::string out;
  for (std::size_t i = 0; i < marked.size();) {
    if (marked.compare(i, 2, ":m") == 0 && i + 2 < marked.size() && marked[i + 2] >= '0' && marked[i + 2] <= '9') {
      std::size_t k = i + 2;
      int marker = 0;
      while (k < marked.size() && marked[k] >= '0' && marked[k] <= '9') marker = marker * 10 + (marked[k++] - '0');
      out += "+" + std::to_string(std::int64_t{1} << marker);
      i = k;
    } else {
      out += marked[i++];
    }
  }
  return out;
}

// The sum of the markers pik's scan takes for code.
inline std::int64_t MarkedSum(const platform::SqlScan& scan) {
  std::int64_t sum = 0;
  for (const platform::NamedParameter& p : scan.parameters)
    if (p.name.size() > 1 && p.name[0] == 'm') sum += std::int64_t{1} << std::stoi(p.name.substr(1));
  return sum;
}

// What a server made of a text: one value per statement, or its error.
struct ServerReading {
  std::string error;
  std::vector<std::int64_t> values;
};

inline std::int64_t Sum(const std::vector<std::int64_t>& values) {
  std::int64_t sum = 0;
  for (std::int64_t v : values) sum += v;
  return sum;
}

// The scanner's reading `scan` of `marked` against the source's own, as
// `read` gives it for any text: an error where the scanner finds one, else
// the same statements and markers, and nothing after where the scanner
// ends the last statement. The source's reading of the whole text when
// the caller may compare more: it read through and holds a statement.
template <class Read>
std::optional<ServerReading> ExpectSourcesReading(const std::string& marked, const platform::SqlScan& scan,
                                                  Read read, const char* source) {
  const ServerReading whole = read(marked);
  if (!scan.error.empty()) {
    EXPECT_NE(whole.error, "") << "pik: " << scan.error;
    return std::nullopt;
  }
  EXPECT_EQ(whole.error, "");
  if (!whole.error.empty()) return std::nullopt;
  EXPECT_EQ(static_cast<int>(whole.values.size()), scan.statements);
  EXPECT_EQ(Sum(whole.values), MarkedSum(scan));
  if (scan.statements == 0) return std::nullopt;
  const ServerReading tail = read(marked.substr(scan.contentEnd));
  EXPECT_EQ(tail.error, "");
  EXPECT_TRUE(tail.values.empty()) << source << " reads a statement after where pik ends it";
  return whole;
}

// Texts from fragments, for one server. `standardStrings`: PostgreSQL with
// standard_conforming_strings on, where U&'...' texts are allowed.
class MarkedSqlGenerator {
 public:
  MarkedSqlGenerator(platform::SqlDialect dialect, bool standardStrings, std::uint32_t seed)
      : pg_(dialect == platform::SqlDialect::kPostgres), standard_(standardStrings), rng_(seed) {}

  std::string Next() {
    marker_ = 0;
    std::string t;
    const int statements = Pick(3) + 1;
    for (int s = 0; s < statements; ++s) {
      if (s > 0) t += Pick(2) == 0 ? ";" : One({" ;", ";;", "; -- c\r\n", " ;\r", ";/* ; */;"});
      t += One({"select 0", " select 0", "\nselect 0", "\rselect 0"});
      const int pieces = Pick(6);
      for (int p = 0; p < pieces; ++p) t += Piece();
    }
    const int trailing = Pick(3);
    for (int p = 0; p < trailing; ++p) t += Trailer(p + 1 == trailing);
    if (Pick(10) == 0) t += Unclosed();
    return t;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string One(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Pick(static_cast<int>(choices.size())));
  }
  std::string Marker() { return marker_ < kMaxMarker ? " :m" + std::to_string(marker_++) + " " : " "; }
  std::string LineEnd() { return pg_ ? One({"\n", "\r", "\r\n"}) : One({"\n", "\r\n"}); }

  // Characters inside a comment or a quote; `avoid` are the ones that
  // would end it.
  std::string Inside(const std::vector<std::string>& pool, int most) {
    std::string s;
    const int n = Pick(most + 1);
    for (int i = 0; i < n; ++i) {
      const std::string& item = pool[static_cast<std::size_t>(Pick(static_cast<int>(pool.size())))];
      s += item == "M" ? Marker() : item;
    }
    return s;
  }

  std::string LineCommentBody() {
    return Inside({"M", ";", "'", "\"", "/*", "*/", "$$", "$a$", "\\", " x ", "-", "`", "[", "\t", "\v"}, 5);
  }
  std::string BlockCommentBody(int depth) {
    std::string s = Inside({"M", ";", "'", "\"", "--", "$$", "\\", "\r", "\n", "\v", " x ", "-", "`", "]"}, 4);
    if (depth < 2 && Pick(3) == 0) {
      if (pg_) s += "/*" + BlockCommentBody(depth + 1) + "*/";
      else s += "/*";  // SQLite: an opener inside does not nest
      s += Inside({"M", ";", " x "}, 2);
    }
    return s;
  }
  std::vector<std::string> PlainPool() const {
    std::vector<std::string> pool = {"M", ";", "''", "\"", "--", "/*", "*/", "$$", " x ", "\r", "\n", "\v", "["};
    if (!pg_) pool.emplace_back("\\");  // literal to SQLite; to PostgreSQL it depends on the setting
    return pool;
  }

  // A text after "+ 0 * length(": the quote and what may go on after it.
  std::string Text() {
    if (!pg_) return Pick(3) == 0 ? std::string("x'1fa0'") : "'" + Inside(PlainPool(), 4) + "'";
    const int kind = Pick(standard_ ? 7 : 6);
    std::vector<std::string> pool = PlainPool();
    std::string prefix;
    switch (kind) {
      case 0: return Dollar();
      case 1: break;
      case 2: prefix = One({"E", "e"}), pool.insert(pool.end(), {"\\'", "\\\\", "\\n"}); break;
      case 3: prefix = "N"; break;
      case 4: prefix = One({"B", "b"}), pool = {"0", "1"}; break;
      case 5: prefix = One({"X", "x"}), pool = {"1f", "a0"}; break;
      default: prefix = "U&", pool.insert(pool.end(), {"\\\\", "\\0041"}); break;
    }
    std::string t = prefix + "'" + Inside(pool, 4) + "'";
    while (Pick(3) == 0) {  // goes on after a line end, read as it began
      t += One({"\n", "\r", " \r\n ", "\t-- c ; '\n", " --x\r \n\t", "\n-- y\n", "--\n"});
      t += "'" + Inside(pool, 3) + "'";
    }
    if (prefix == "U&" && Pick(2) == 0) t += " UESCAPE '!'";
    return t;
  }

  std::string Dollar() {
    const std::string tag = One({"$$", "$a$", "$ab$", "$_1$", "$A$"});
    std::string body =
        Inside({"M", ";", "'", "\"", "--", "/*", "*/", "$", "$x$", "$a", "\\", "\r", "\n", " x "}, 5);
    while ((body + tag).find(tag) != body.size()) body.pop_back();
    return tag + body + tag;
  }

  // What follows an expression and leaves one.
  std::string Piece() {
    switch (Pick(pg_ ? 12 : 11)) {
      case 0:
      case 1: return Marker();
      case 2: return " --" + LineCommentBody() + LineEnd();
      case 3: return " /*" + BlockCommentBody(0) + "*/";
      case 4:
      case 5: return " + 0 * length(" + Text() + ")";
      case 6: return One({" ", "\t", "\f", "\n", "\r", "\r\n"});
      case 7:
        switch (Pick(4)) {  // an operator that stops where a comment starts
          case 0: return " *-- c" + Marker() + LineEnd() + " 1";
          case 1: return " +--" + Marker() + LineEnd() + " 0";
          case 2: return " -/* ; */ 0";
          default: return " */*;*/ 1";
        }
      case 8: return Marker() + (pg_ ? "::bigint" : " + 0") + One({" ", "\n"});
      case 9:
        if (pg_) return " + 0 * length('" + Inside({" x ", ";", "''"}, 2) + "\\')" + Marker() + "--')" + LineEnd();
        return " + 0 * coalesce(" + One({"$v(;')", "@w(--)", "#u(/*)", "$v::w", ":v(';')"}) + ", 0)";
      case 10:
        if (pg_) return " + 0 * (select 1 as " + One({"U&\"a;b\"", "\"x;--\"\"\"", "u&\"d\\0061t '\""}) + ")";
        return " + 0 * (select 1 as " + One({"\"a;b --\"", "[x; '-- ]", "`y;`` /*`", "\"q\"\"; :v\""}) + ")";
      default: return " + 0 * length(" + Text() + ")";
    }
  }

  // `last`: a -- comment may run to the text's end.
  std::string Trailer(bool last) {
    switch (Pick(4)) {
      case 0: return One({" ", ";", "\r\n", "\f"});
      case 1: return " --" + LineCommentBody() + (last && Pick(2) == 0 ? "" : LineEnd());
      case 2: return " /*" + BlockCommentBody(0) + "*/";
      default: return ";";
    }
  }

  std::string Unclosed() {
    if (pg_)
      return One({" + length('abc", " /* x /* y */", " + length($q$ x", " + length(E'x\\')", " as \"x", " /*"});
    return One({" + length('abc", " as \"x", " as [x", " as `x", " /* open, which SQLite allows ; :m49 "});
  }

  bool pg_;
  bool standard_;
  std::mt19937 rng_;
  int marker_ = 0;
};

}  // namespace pik_test
