// A server database through ODBC as the command's source of rows: the
// connection string from --odbc, from the file of --odbc-file, from the
// environment variable PIK_ODBC (--odbc-env), or a configured data source
// (--dsn). The connection is read-only or refused.
#pragma once

#include <memory>

#include "apps/pik/options.h"
#include "apps/pik/source.h"

namespace pik_app {

inline constexpr char kOdbcEnvironment[] = "PIK_ODBC";

bool IsOdbcSource(const Options& options);

// Raises a Failure when no connection can be made; the message never
// holds the password.
std::unique_ptr<Source> OpenOdbcSource(const Options& options);

}  // namespace pik_app
