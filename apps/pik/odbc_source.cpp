#include "apps/pik/odbc_source.h"

#include <cctype>
#include <cstdlib>

#include "apps/pik/connection_file.h"
#include "apps/pik/message.h"
#include "apps/pik/server_notices.h"
#include "apps/pik/server_source.h"
#include "platform/odbc/connection_string.h"
#include "platform/odbc/odbc_data.h"

namespace pik_app {

namespace {

// How long a connect waits for the server unless the connection string
// says otherwise in the driver's own words.
constexpr std::int32_t kConnectTimeoutSeconds = 15;

// The connect options for `cs`. The PostgreSQL driver takes libpq's
// connect_timeout through its pqopt attribute and refuses it beside a
// login timeout of the driver manager's, so that one is left out then.
odbc::ConnectOptions ConnectOptionsFor(const std::string& cs) {
  odbc::ConnectOptions options;
  options.loginTimeoutSeconds = kConnectTimeoutSeconds;
  for (const odbc::Attribute& a : odbc::ParseConnectionString(cs)) {
    std::string key = a.key;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "pqopt" && a.value.find("connect_timeout") != std::string::npos) options.loginTimeoutSeconds = 0;
  }
  return options;
}

std::string ConnectionString(const Options& o) {
  if (o.odbc) return *o.odbc;
  if (o.dsn) return odbc::DsnConnectionString(*o.dsn);
  if (o.odbcFile)
    return ReadConnectionFile(*o.odbcFile, [](const std::string& s) { return !odbc::SecretsOf(s).empty(); });
  const char* env = std::getenv(kOdbcEnvironment);
  if (env == nullptr || *env == '\0')
    throw Failure{std::string("--odbc-env: ") + kOdbcEnvironment + " is not set"};
  return env;
}

}  // namespace

bool IsOdbcSource(const Options& o) { return o.odbc || o.odbcFile || o.dsn || o.odbcEnv; }

std::unique_ptr<Source> OpenOdbcSource(const Options& o) {
  const std::string cs = ConnectionString(o);
  Remember(SecretsIn(cs));
  if (cs.find_first_not_of(" \t") == std::string::npos) throw Failure{"the ODBC connection string is empty"};
  std::shared_ptr<odbc::Connection> conn;
  try {
    odbc::ConnectOptions options = ConnectOptionsFor(cs);
    options.allowServerRoles = o.allowServerRoles;
    options.notices = ServerNotices().Sink();
    conn = odbc::Connection::Open(cs, options);
  } catch (const rt::Error& e) {
    // The binding's messages carry no password.
    throw Failure{"cannot connect: " + rt::ToUtf8(e.Description())};
  }
  if (!conn->IsReadOnly())
    throw Failure{"the data source cannot be made read-only (driver " + conn->DriverName() + "); pik only reads"};
  // ODBC's generic SQL either way; for PostgreSQL with its names qualified.
  const FilterDialect dialect = conn->IsPostgres() ? FilterDialect::kOdbcPostgres : FilterDialect::kOdbc;
  return std::make_unique<ServerSource<odbc::Connection, odbc::DataAccess>>(std::move(conn), dialect);
}

}  // namespace pik_app
