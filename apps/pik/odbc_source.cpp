#include "apps/pik/odbc_source.h"

#include <cctype>
#include <cstdlib>

#include "apps/pik/connection_file.h"
#include "apps/pik/message.h"
#include "platform/odbc/connection_string.h"
#include "platform/odbc/odbc_data.h"

namespace pik_app {

namespace {

// The binding binds each :NAME of the query as a real parameter.
odbc::Connection::ReadOptions ReadOptionsOf(std::int32_t rowLimit, const std::vector<Param>& params) {
  odbc::Connection::ReadOptions read;
  read.rowLimit = rowLimit;
  for (const Param& p : params) read.parameters.emplace_back(":" + p.name, p.value);
  return read;
}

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

class OdbcSource : public Source {
 public:
  explicit OdbcSource(std::shared_ptr<odbc::Connection> conn) : conn_(std::move(conn)) {}
  host::ConnectionRef Connection() const override { return conn_; }
  host::DataAccess& Data() override { return data_; }
  QueryShape Check(const std::string& sql, const std::vector<Param>& params) override {
    std::vector<rt::Text> names;
    try {
      conn_->SetReadOptions(ReadOptionsOf(conn_->RowLimit(), params));
      names = conn_->ResultColumns(rt::FromUtf8(sql));
    } catch (const rt::Error& e) {
      throw Failure{rt::ToUtf8(e.Description())};
    }
    if (names.empty()) throw Failure{"the query gives no rows: give one statement that reads (a SELECT)"};
    QueryShape shape;
    for (const rt::Text& n : names) shape.columns.push_back(rt::ToUtf8(n));
    return shape;
  }
  void SetReading(std::int32_t rowLimit, const std::vector<Param>& params) override {
    conn_->SetReadOptions(ReadOptionsOf(rowLimit, params));
  }
  bool LastResultCut() const override { return conn_->LastResultCut(); }
  bool Cancellable() const override { return true; }
  FilterDialect Filtering() const override { return FilterDialect::kOdbc; }
  void Cancel() override { conn_->Cancel(); }

 private:
  std::shared_ptr<odbc::Connection> conn_;
  odbc::DataAccess data_;
};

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
    conn = odbc::Connection::Open(cs, options);
  } catch (const rt::Error& e) {
    // The binding's messages carry no password.
    throw Failure{"cannot connect: " + rt::ToUtf8(e.Description())};
  }
  if (!conn->IsReadOnly())
    throw Failure{"the data source cannot be made read-only (driver " + conn->DriverName() + "); pik only reads"};
  return std::make_unique<OdbcSource>(std::move(conn));
}

}  // namespace pik_app
