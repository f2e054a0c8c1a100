// The lexical reading of query texts on any text: no crash or hang, the
// same reading twice, a statement's end within the text after which only
// blanks, comments and semicolons follow, a statement that stays one when
// wrapped as a subquery (as the search at the source and the cut of the
// rows wrap it), and parameters bound so that the placeholders change no
// statement's bounds (a $ before a :NAME must not make a dollar quote of
// $$1) and every value is lined up with a place.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/common/sql_text.h"

namespace {
constexpr std::size_t kMaxValues = 4;
constexpr std::size_t kMaxName = 8;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::pair<std::string, std::string>> values;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, kMaxValues);
  for (std::size_t i = 0; i < n; ++i) values.emplace_back(in.ConsumeRandomLengthString(kMaxName), "v");
  const platform::Placeholder style =
      in.ConsumeBool() ? platform::Placeholder::kQuestion : platform::Placeholder::kNumbered;
  const std::string sql = in.ConsumeRemainingBytesAsString();

  constexpr platform::SqlReading kReadings[] = {{platform::SqlDialect::kPostgres, false},
                                                {platform::SqlDialect::kPostgres, true},
                                                {platform::SqlDialect::kSqlite, false}};
  for (const platform::SqlReading reading : kReadings) {
    const platform::SqlScan scan = platform::ScanSql(sql, reading);
    FUZZ_CHECK(scan.contentEnd <= sql.size());
    FUZZ_CHECK(scan.statements >= 0);
    for (const platform::NamedParameter& p : scan.parameters) {
      FUZZ_CHECK(p.begin < p.end && p.end <= sql.size() && sql[p.begin] == ':');
      FUZZ_CHECK(sql.substr(p.begin + 1, p.end - p.begin - 1) == p.name);
    }
    if (!scan.error.empty()) continue;
    const platform::SqlScan tail = platform::ScanSql(sql.substr(scan.contentEnd), reading);
    FUZZ_CHECK(tail.error.empty() && tail.statements == 0 && tail.parameters.empty());
    if (scan.statements != 1) continue;
    // Neither what goes before the statement nor what goes after it
    // reads into it (a leading ; stays an empty statement of its own).
    const std::string head = sql.substr(0, scan.contentEnd);
    const platform::SqlScan closed = platform::ScanSql(head + "\n) AS t LIMIT 1", reading);
    FUZZ_CHECK(closed.error.empty() && closed.statements == 1 &&
               closed.parameters.size() == scan.parameters.size());
    const platform::SqlScan opened = platform::ScanSql("SELECT * FROM (\n" + head, reading);
    FUZZ_CHECK(opened.error.empty() && opened.parameters.size() == scan.parameters.size());
  }
  const std::string single = platform::SingleStatementError(sql, platform::SqlServers::kAny);
  FUZZ_CHECK(single == platform::SingleStatementError(sql, platform::SqlServers::kAny));

  const platform::SqlServers servers =
      style == platform::Placeholder::kQuestion ? platform::SqlServers::kAny : platform::SqlServers::kPostgres;
  const platform::BindResult bound = platform::BindNamedParameters(sql, style, servers, values);
  if (!bound.error.empty()) return 0;
  // The count of values is the count of places (kQuestion) or of distinct
  // names (kNumbered); the statements are those of the query.
  const platform::SqlScan after = platform::ScanSql(bound.query.text, servers);
  FUZZ_CHECK(after.error.empty());
  const platform::SqlScan before = platform::ScanSql(sql, servers);
  if (style == platform::Placeholder::kQuestion) FUZZ_CHECK(bound.query.values.size() == before.parameters.size());
  else FUZZ_CHECK(bound.query.values.size() <= before.parameters.size());
  FUZZ_CHECK(after.statements == before.statements);
  return 0;
}
