/*
 * Finds the connection text, opens the PostgreSQL connection and wraps it as a Source. The text's
 * secrets go to Remember before the connection is tried, and both a missing text and a refused
 * connection end in a Failure.
 */
#include "apps/pik/pg_source.h"

#include <cstdlib>

#include "apps/pik/connection_file.h"
#include "apps/pik/message.h"
#include "apps/pik/server_notices.h"
#include "apps/pik/server_source.h"
#include "platform/postgres/conninfo_secrets.h"
#include "platform/postgres/pg_data.h"

namespace pik_app {

namespace {

std::string Conninfo(const Options& o) {
  // Only presence counts: an empty --pg is passed on, and libpq fills in its defaults.
  if (o.pg) return *o.pg;
  if (o.pgFile) {
    std::string s =
        ReadConnectionFile(*o.pgFile, [](const std::string& t) { return !postgres::SecretsOf(t).empty(); });
    // A blank text would make libpq connect by its defaults without a word, so a file of nothing
    // but spaces and tabs is refused.
    if (s.find_first_not_of(" \t") == std::string::npos)
      throw Failure{"the connection file " + *o.pgFile + " is empty (give --pg alone for libpq's defaults)"};
    return s;
  }
  const char* env = std::getenv(kPgEnvironment);
  // Set but empty is treated as not set.
  if (env == nullptr || *env == '\0') throw Failure{std::string("--pg-env: ") + kPgEnvironment + " is not set"};
  return env;
}

}  // namespace

bool IsPgSource(const Options& o) { return o.pg || o.pgFile || o.pgEnv; }

std::unique_ptr<Source> OpenPgSource(const Options& o) {
  const std::string conninfo = Conninfo(o);
  Remember(SecretsIn(conninfo));
  postgres::ConnectOptions options;
  options.allowServerRoles = o.allowServerRoles;
  options.notices = ServerNotices().Sink();
  std::shared_ptr<postgres::Connection> conn;
  try {
    conn = postgres::Connection::Open(conninfo, options);
  } catch (const rt::Error& e) {
    // The binding's messages carry no password.
    throw Failure{"cannot connect: " + rt::ToUtf8(e.Description())};
  }
  // The source takes over this function's share of the connection.
  return std::make_unique<ServerSource<postgres::Connection, postgres::DataAccess>>(std::move(conn),
                                                                                    FilterDialect::kPostgres);
}

}  // namespace pik_app
