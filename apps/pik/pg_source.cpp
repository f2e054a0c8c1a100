#include "apps/pik/pg_source.h"

#include "apps/pik/message.h"

#include <cstdlib>

#include "apps/pik/connection_file.h"
#include "platform/postgres/conninfo_secrets.h"
#include "platform/postgres/pg_data.h"

namespace pik_app {

namespace {

std::vector<std::pair<std::string, std::string>> Bound(const std::vector<Param>& params) {
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(params.size());
  for (const Param& p : params) values.emplace_back(":" + p.name, p.value);
  return values;
}

class PgSource : public Source {
 public:
  explicit PgSource(std::shared_ptr<postgres::Connection> conn) : conn_(std::move(conn)) {}
  host::ConnectionRef Connection() const override { return conn_; }
  host::DataAccess& Data() override { return data_; }
  QueryShape Check(const std::string& sql, const std::vector<Param>& params) override {
    postgres::Connection::ReadOptions read = conn_->GetReadOptions();
    read.parameters = Bound(params);
    conn_->SetReadOptions(std::move(read));
    std::vector<rt::Text> names;
    try {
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
    conn_->SetReadOptions({rowLimit, Bound(params)});
  }
  bool LastResultCut() const override { return conn_->LastResultCut(); }
  bool Cancellable() const override { return true; }
  FilterDialect Filtering() const override { return FilterDialect::kPostgres; }
  void Cancel() override { conn_->Cancel(); }
  void Abandon() override { conn_->Abandon(); }

 private:
  std::shared_ptr<postgres::Connection> conn_;
  postgres::DataAccess data_;
};

std::string Conninfo(const Options& o) {
  if (o.pg) return *o.pg;
  if (o.pgFile) {
    std::string s =
        ReadConnectionFile(*o.pgFile, [](const std::string& t) { return !postgres::SecretsOf(t).empty(); });
    if (s.find_first_not_of(" \t") == std::string::npos)
      throw Failure{"the connection file " + *o.pgFile + " is empty (give --pg alone for libpq's defaults)"};
    return s;
  }
  const char* env = std::getenv(kPgEnvironment);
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
  std::shared_ptr<postgres::Connection> conn;
  try {
    conn = postgres::Connection::Open(conninfo, options);
  } catch (const rt::Error& e) {
    // The binding's messages carry no password.
    throw Failure{"cannot connect: " + rt::ToUtf8(e.Description())};
  }
  return std::make_unique<PgSource>(std::move(conn));
}

}  // namespace pik_app
