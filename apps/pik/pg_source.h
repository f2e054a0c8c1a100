// A PostgreSQL server through libpq as the command's source of rows: the
// connection text from --pg (none: libpq's own defaults, the PG* variables,
// the service file, ~/.pgpass), from the file of --pg-file, or from the
// environment variable PIK_PG (--pg-env). Every query runs read-only and is
// rolled back; --param values are bound as the query's parameters.
#pragma once

#include <memory>

#include "apps/pik/options.h"
#include "apps/pik/source.h"

namespace pik_app {

inline constexpr char kPgEnvironment[] = "PIK_PG";

bool IsPgSource(const Options& options);

// Raises a Failure when no connection can be made or the role is refused;
// the message never holds the password.
std::unique_ptr<Source> OpenPgSource(const Options& options);

}  // namespace pik_app
