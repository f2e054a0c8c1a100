// What a driver says beside a call that succeeded (SQL_SUCCESS_WITH_INFO
// after a statement ran or rows were fetched) as notices for the
// connection's sink (platform/common/server_notice.h).
//
// Every informational record becomes notices but a truncated value's
// (01004), which the binding reads again whole. The PostgreSQL driver joins
// the server's notices of one call into a single record,
// "SEVERITY: message\nDETAIL: detail" joined by ";", under SQLSTATE 01000
// or 00000, and cuts a record longer than the caller's buffer into several:
// each is read whole (a buffer as long as a record can be) and split again
// where a notice of one of the server's severities (in English) begins. A
// record of another form, or of a server that names its severities in
// another language, is one notice without a severity. That driver says
// nothing of a call whose notices' texts pass 32,767 characters, nor of
// those raised while a later block of rows is fetched: they are lost there.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "platform/common/server_notice.h"
#include "platform/odbc/diagnostics.h"

namespace odbc {

// The notices that one record's text holds.
std::vector<platform::ServerNotice> NoticesOfRecord(const std::string& sqlState, const std::string& text);

// Every notice of the handle's diagnostic records, to `target`.
void TellNotices(const platform::NoticeTarget& target, SQLSMALLINT handleType, SQLHANDLE handle, Texts texts);

}  // namespace odbc
