#include "platform/odbc/driver_notices.h"

#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace odbc {

namespace {

// Records are numbered and their texts counted in SQLSMALLINT.
constexpr SQLSMALLINT kRecordChars = std::numeric_limits<SQLSMALLINT>::max();
constexpr int kLastRecord = std::numeric_limits<SQLSMALLINT>::max();
// The severities a PostgreSQL server gives the messages it sends beside a
// result, as the driver writes them before each.
constexpr std::string_view kSeverities[] = {"DEBUG", "LOG", "INFO", "NOTICE", "WARNING"};
constexpr std::string_view kSeverityEnd = ": ";
constexpr std::string_view kDetail = "\nDETAIL: ";
constexpr char kJoin = ';';

// The severity that `text` starts with at `at` ("NOTICE: "), or none.
std::string_view SeverityAt(std::string_view text, std::size_t at) {
  for (std::string_view s : kSeverities) {
    const std::string_view rest = text.substr(std::min(at, text.size()));
    if (rest.size() >= s.size() + kSeverityEnd.size() && rest.substr(0, s.size()) == s &&
        rest.substr(s.size(), kSeverityEnd.size()) == kSeverityEnd)
      return s;
  }
  return {};
}

platform::ServerNotice OneNotice(std::string severity, const std::string& sqlState, std::string_view body) {
  platform::ServerNotice n{std::move(severity), sqlState, {}, {}};
  const std::size_t detail = body.find(kDetail);
  n.message = std::string(body.substr(0, detail));
  if (detail != std::string_view::npos) n.detail = std::string(body.substr(detail + kDetail.size()));
  return n;
}

}  // namespace

std::vector<platform::ServerNotice> NoticesOfRecord(const std::string& sqlState, const std::string& text) {
  const std::string_view all = text;
  std::string_view severity = SeverityAt(all, 0);
  if (severity.empty()) return {platform::ServerNotice{{}, sqlState, text, {}}};
  std::vector<platform::ServerNotice> notices;
  std::size_t begin = 0;
  while (!severity.empty()) {
    const std::size_t body = begin + severity.size() + kSeverityEnd.size();
    // The next notice begins after a ';' that a severity follows.
    std::size_t end = all.find(kJoin, body);
    std::string_view next;
    while (end != std::string_view::npos && (next = SeverityAt(all, end + 1)).empty())
      end = all.find(kJoin, end + 1);
    notices.push_back(OneNotice(std::string(severity), sqlState,
                                all.substr(body, end == std::string_view::npos ? end : end - body)));
    if (end == std::string_view::npos) break;
    begin = end + 1;
    severity = next;
  }
  return notices;
}

void TellNotices(const platform::NoticeTarget& target, SQLSMALLINT handleType, SQLHANDLE handle, Texts texts) {
  constexpr SQLSMALLINT kStateChars = 5;
  // Room for the longest record, made once a thread: a fetch whose value
  // was cut comes here each time. (The PostgreSQL driver cuts its records
  // to the first buffer it is given, so none smaller is tried first.)
  thread_local std::vector<char16_t> wide;
  thread_local std::vector<SQLCHAR> narrow;
  if (texts == Texts::kWide) wide.resize(kRecordChars);
  else narrow.resize(kRecordChars);
  for (int record = 1; record <= kLastRecord; ++record) {
    const auto i = static_cast<SQLSMALLINT>(record);
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string state, text;
    if (texts == Texts::kWide) {
      char16_t st[kStateChars + 1] = {};
      if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, i, reinterpret_cast<SQLWCHAR*>(st), &native,
                                        reinterpret_cast<SQLWCHAR*>(wide.data()), kRecordChars, &length)))
        return;
      length = std::clamp<SQLSMALLINT>(length, 0, kRecordChars - 1);
      state = rt::ToUtf8(rt::Text(st, kStateChars));
      text = rt::ToUtf8(rt::Text(wide.data(), static_cast<std::size_t>(length)));
    } else {
      SQLCHAR st[kStateChars + 1] = {};
      if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, i, st, &native, narrow.data(), kRecordChars, &length)))
        return;
      length = std::clamp<SQLSMALLINT>(length, 0, kRecordChars - 1);
      state.assign(reinterpret_cast<const char*>(st), kStateChars);
      text.assign(reinterpret_cast<const char*>(narrow.data()), static_cast<std::size_t>(length));
    }
    if (state == kStateTruncated) continue;
    for (const platform::ServerNotice& n : NoticesOfRecord(state, text)) target.Tell(n);
  }
}

}  // namespace odbc
