// A failed ODBC call as an error: the driver's SQLSTATE and message, read
// from the handle's diagnostic records, with every password masked.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "platform/odbc/odbc_error.h"
#include "runtime/rt.h"

namespace odbc {

// The error of a call on `handle` that returned `rc`: the first record's
// SQLSTATE and native code; every record's message, "[SQLSTATE] message",
// joined by "; ". `secrets` are masked wherever they appear.
Error DiagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, Texts texts = Texts::kWide,
                      const std::vector<std::string>& secrets = {});

// Raises DiagnosticError unless `rc` succeeded.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, Texts texts = Texts::kWide,
           const std::vector<std::string>& secrets = {});

[[noreturn]] void RaiseOwn(std::int32_t number, const char16_t* text);

}  // namespace odbc
