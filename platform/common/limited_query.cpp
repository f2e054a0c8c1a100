#include "platform/common/limited_query.h"

#include "platform/common/sql_text.h"

namespace platform {

namespace {

constexpr char kLimitedHead[] = "SELECT * FROM (\n";
constexpr char kLimitedTail[] = "\n) AS pik_rows LIMIT ";

}  // namespace

std::optional<std::string> LimitedQuery(const std::string& text, std::size_t rows) {
  const SqlScan plain = ScanSql(text, false), escaped = ScanSql(text, true);
  if (!plain.error.empty() || !escaped.error.empty() || plain.statements != 1 || escaped.statements != 1 ||
      plain.contentBegin != escaped.contentBegin || plain.contentEnd != escaped.contentEnd)
    return std::nullopt;
  // The line end keeps a comment the server sees otherwise from taking the
  // end of the statement with it; what stands before the statement is left
  // out, since an empty statement there (";SELECT ...") would end ours.
  return kLimitedHead + text.substr(plain.contentBegin, plain.contentEnd - plain.contentBegin) + kLimitedTail +
         std::to_string(rows);
}

}  // namespace platform
