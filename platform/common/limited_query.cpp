#include "platform/common/limited_query.h"

#include "platform/common/sql_text.h"

namespace platform {

namespace {

constexpr char kLimitedHead[] = "SELECT * FROM (\n";
constexpr char kLimitedTail[] = "\n) AS pik_rows LIMIT ";

}  // namespace

std::optional<std::string> LimitedQuery(const std::string& text, std::size_t rows) {
  // As PostgreSQL reads it, with standard strings on and off alike.
  const SqlScan scan = ScanSql(text, SqlServers::kPostgres);
  if (!scan.error.empty() || scan.statements != 1) return std::nullopt;
  // The line end keeps a comment the server sees otherwise from taking the
  // end of the statement with it; what stands before the statement is left
  // out, since an empty statement there (";SELECT ...") would end ours.
  return kLimitedHead + text.substr(scan.contentBegin, scan.contentEnd - scan.contentBegin) + kLimitedTail +
         std::to_string(rows);
}

}  // namespace platform
