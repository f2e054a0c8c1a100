// The search and sort at the source on any query, column names, words and
// parameters, in every dialect. The query wrapped around the user's must
// read through as one statement when the user's is one, keep the user's
// text as it was, and hold exactly the user's parameters and one a word:
// no column name can add code or a parameter, and the words are bound,
// never pasted (another set of words gives the same text). Bound as the
// servers bind it, every name has its value, and an ODBC pattern finds
// exactly its word.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/source_filter.h"
#include "fuzz/fuzz_check.h"
#include "platform/common/sql_text.h"

namespace {

constexpr std::size_t kMaxPieces = 24;
constexpr std::size_t kMaxColumns = 4;
constexpr std::size_t kMaxWords = 3;
constexpr std::size_t kMaxText = 12;
constexpr char kLikeEscape = '!';

// Pieces of SQL whose readings differ: quotes, comments, dollar tags,
// casts, slices, parameters and line ends of every kind.
constexpr const char* kPieces[] = {
    "select ", "* from t", " where ", "a", ":p", ":q1", "::int", "[1:2]", "'", "''", "\"", "--", "/*",
    "*/",      "\n",       "\r",      ";", "$$", "$t$", "E'\\'", "\\",    "?", "(",  ")",  " ",  "U&'",
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The dialect's server's reading (PostgreSQL's with standard strings where
// it may be PostgreSQL).
platform::SqlReading FirstReading(pik_app::FilterDialect dialect) {
  return {
      dialect == pik_app::FilterDialect::kSqlite ? platform::SqlDialect::kSqlite : platform::SqlDialect::kPostgres,
      false};
}

std::set<std::string> ParameterNames(const std::string& sql, pik_app::FilterDialect dialect) {
  std::set<std::string> names;
  for (const platform::NamedParameter& p : platform::ScanSql(sql, FirstReading(dialect)).parameters)
    names.insert(Lower(p.name));
  return names;
}

// The word an ODBC LIKE pattern stands for: %, the word with its
// wildcards escaped, %.
std::string WordOfPattern(const std::string& pattern) {
  FUZZ_CHECK(pattern.size() >= 2 && pattern.front() == '%' && pattern.back() == '%');
  std::string word;
  for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
    char c = pattern[i];
    FUZZ_CHECK(c != '%' && c != '_');
    if (c == kLikeEscape) {
      FUZZ_CHECK(i + 2 < pattern.size());
      c = pattern[++i];
      FUZZ_CHECK(c == '%' || c == '_' || c == kLikeEscape);
    }
    word += c;
  }
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto dialect = in.PickValueInArray({pik_app::FilterDialect::kSqlite, pik_app::FilterDialect::kPostgres,
                                            pik_app::FilterDialect::kOdbc, pik_app::FilterDialect::kOdbcPostgres});
  std::string sql;
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, kMaxPieces); n > 0; --n)
    sql += in.ConsumeBool() ? std::string(in.PickValueInArray(kPieces)) : in.ConsumeRandomLengthString(kMaxText);
  std::vector<std::string> columns(in.ConsumeIntegralInRange<std::size_t>(1, kMaxColumns));
  for (std::string& c : columns) c = in.ConsumeRandomLengthString(kMaxText);
  std::vector<std::int32_t> shown;
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (in.ConsumeBool()) shown.push_back(static_cast<std::int32_t>(c));
  std::vector<std::string> words(in.ConsumeIntegralInRange<std::size_t>(0, kMaxWords));
  for (std::string& w : words) w = in.ConsumeRandomLengthString(kMaxText);
  terminal::SearchSort sort;
  sort.column = in.ConsumeIntegralInRange<std::int32_t>(-1, static_cast<std::int32_t>(columns.size()) - 1);
  sort.reversed = in.ConsumeBool();

  // The reading every server the source may stand for agrees on.
  const platform::SqlServers servers = pik_app::ServersOf(dialect);
  const platform::SqlScan scan = platform::ScanSql(sql, servers);
  // The query's own parameters, each with a value.
  std::vector<pik_app::Param> params;
  for (const std::string& name : ParameterNames(sql, dialect))
    params.push_back({name, in.ConsumeRandomLengthString(kMaxText)});

  pik_app::FilterQuery q;
  try {
    q = pik_app::WrapFilter(dialect, servers, sql, columns, shown, words, params, sort);
  } catch (const pik_app::Failure& f) {
    FUZZ_CHECK(!f.message.empty());
    // Every column asked for is there: only a text that does not read
    // through, or that the servers read in two ways, is refused.
    FUZZ_CHECK(!scan.error.empty());
    return 0;
  }
  FUZZ_CHECK(scan.error.empty());
  FUZZ_CHECK(q.sql.find(sql.substr(scan.contentBegin, scan.contentEnd - scan.contentBegin)) != std::string::npos);

  // Unless the query leaves a bracket open in some server's reading (that
  // server refuses it), a parameter after it is read as one, and by every
  // server alike (the probe where it was put: the query may hold its name).
  const std::string probe = "\n:pik_probe";
  const platform::SqlScan probed = platform::ScanSql(sql.substr(0, scan.contentEnd) + probe, servers);
  const bool closed =
      probed.error.empty() && std::any_of(probed.parameters.begin(), probed.parameters.end(),
                                          [&](const auto& p) { return p.begin == scan.contentEnd + 1; });
  const platform::SqlScan wrapped = platform::ScanSql(q.sql, servers);
  if (closed) FUZZ_CHECK(wrapped.error.empty());
  const platform::SqlScan first = platform::ScanSql(q.sql, FirstReading(dialect));
  FUZZ_CHECK(first.error.empty());
  if (scan.statements == 1) FUZZ_CHECK(first.statements == 1);

  // The query's parameters, then one a word when there is a column to
  // look in, no name twice.
  const std::size_t bound = shown.empty() ? 0 : words.size();
  FUZZ_CHECK(q.params.size() == params.size() + bound);
  std::set<std::string> given;
  for (const pik_app::Param& p : q.params) FUZZ_CHECK(given.insert(Lower(p.name)).second);
  std::set<std::string> expected = ParameterNames(sql, dialect);
  for (std::size_t w = 0; w < bound; ++w) {
    const pik_app::Param& p = q.params[params.size() + w];
    expected.insert(Lower(p.name));
    const bool like = dialect == pik_app::FilterDialect::kOdbc || dialect == pik_app::FilterDialect::kOdbcPostgres;
    FUZZ_CHECK(like ? WordOfPattern(p.value) == words[w] : p.value == words[w]);
  }
  // Then the wrapper's parameters are read too.
  if (closed) FUZZ_CHECK(ParameterNames(q.sql, dialect) == expected);

  // Other words of the same count: the same text.
  std::vector<std::string> others(words.size(), "x");
  FUZZ_CHECK(pik_app::WrapFilter(dialect, servers, sql, columns, shown, others, params, sort).sql == q.sql);

  // Bound as a server binds it, with every parameter the search hands
  // over: where the query is one statement however its texts are read and
  // binds on its own, each placeholder has its value
  // and no value is left over.
  std::vector<std::pair<std::string, std::string>> own;
  for (const pik_app::Param& p : params) own.emplace_back(":" + p.name, p.value);
  // SQLite binds the names itself.
  if (!closed || dialect == pik_app::FilterDialect::kSqlite ||
      !platform::SingleStatementError(sql, servers).empty() ||
      !platform::BindNamedParameters(sql, platform::Placeholder::kNumbered, servers, own).error.empty())
    return 0;
  std::vector<std::pair<std::string, std::string>> values;
  for (const pik_app::Param& p : q.params) values.emplace_back(":" + p.name, p.value);
  const platform::BindResult binding =
      platform::BindNamedParameters(q.sql, platform::Placeholder::kNumbered, servers, values);
  FUZZ_CHECK(binding.error.empty());
  FUZZ_CHECK(binding.query.values.size() == expected.size());
  return 0;
}
