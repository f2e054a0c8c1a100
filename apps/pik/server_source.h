// A server database as a source of rows, whichever binding reaches it: the
// query's shape found by preparing it, the cut and the parameters handed
// to the connection as its read options, and the cancel (and, where the
// binding has one, the dropping of the connection) from another thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/pik/source.h"

namespace pik_app {

// The parameters as the bindings take them, names with their colon.
inline std::vector<std::pair<std::string, std::string>> BoundParameters(const std::vector<Param>& params) {
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(params.size());
  for (const Param& p : params) values.emplace_back(":" + p.name, p.value);
  return values;
}

template <class ServerConnection, class ServerData>
class ServerSource : public Source {
 public:
  ServerSource(std::shared_ptr<ServerConnection> conn, FilterDialect dialect)
      : conn_(std::move(conn)), dialect_(dialect) {}
  host::ConnectionRef Connection() const override { return conn_; }
  host::DataAccess& Data() override { return data_; }
  QueryShape Check(const std::string& sql, const std::vector<Param>& params) override {
    std::vector<rt::Text> names;
    try {
      typename ServerConnection::ReadOptions read = conn_->GetReadOptions();
      read.parameters = BoundParameters(params);
      conn_->SetReadOptions(std::move(read));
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
    typename ServerConnection::ReadOptions read;
    read.rowLimit = rowLimit;
    read.parameters = BoundParameters(params);
    conn_->SetReadOptions(std::move(read));
  }
  bool LastResultCut() const override { return conn_->LastResultCut(); }
  bool Cancellable() const override { return true; }
  FilterDialect Filtering() const override { return dialect_; }
  platform::SqlServers QueryServers() const override {
    if constexpr (requires(const ServerConnection& c) { c.DbmsName(); })
      return platform::ServersOfDbms(conn_->DbmsName());
    else return Source::QueryServers();
  }
  void Cancel() override { conn_->Cancel(); }
  void ClearInterrupt() override { conn_->ClearCancel(); }
  void Abandon() override {
    if constexpr (requires(ServerConnection & c) { c.Abandon(); }) conn_->Abandon();
  }

 private:
  std::shared_ptr<ServerConnection> conn_;
  FilterDialect dialect_;
  ServerData data_;
};

}  // namespace pik_app
