// The lexical reading of query texts on any text: no crash or hang, the
// same reading twice, a statement's end within the text, and parameters
// bound so that the placeholders change no statement's bounds (a $ before
// a :NAME must not make a dollar quote of $$1) and every value is lined up
// with a place.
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

  for (bool escapes : {false, true}) {
    const platform::SqlScan scan = platform::ScanSql(sql, escapes);
    FUZZ_CHECK(scan.contentEnd <= sql.size());
    FUZZ_CHECK(scan.statements >= 0);
    for (const platform::NamedParameter& p : scan.parameters) {
      FUZZ_CHECK(p.begin < p.end && p.end <= sql.size() && sql[p.begin] == ':');
      FUZZ_CHECK(sql.substr(p.begin + 1, p.end - p.begin - 1) == p.name);
    }
  }
  const std::string single = platform::SingleStatementError(sql);
  FUZZ_CHECK(single == platform::SingleStatementError(sql));

  const platform::BindResult bound = platform::BindNamedParameters(sql, style, values);
  if (!bound.error.empty()) return 0;
  // The count of values is the count of places (kQuestion) or of distinct
  // names (kNumbered); the statements are those of the query.
  const platform::SqlScan after = platform::ScanSql(bound.query.text, false);
  FUZZ_CHECK(after.error.empty());
  const platform::SqlScan before = platform::ScanSql(sql, false);
  if (style == platform::Placeholder::kQuestion) FUZZ_CHECK(bound.query.values.size() == before.parameters.size());
  else FUZZ_CHECK(bound.query.values.size() <= before.parameters.size());
  FUZZ_CHECK(after.statements == before.statements);
  return 0;
}
