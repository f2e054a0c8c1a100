#include "apps/pik/source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "apps/pik/delimited.h"
#include "apps/pik/input_table.h"
#include "apps/pik/odbc_source.h"
#include "apps/pik/pg_source.h"
#include "platform/sqlite/sqlite_data.h"

namespace pik_app {

namespace {

class SqliteSource : public Source {
 public:
  explicit SqliteSource(std::shared_ptr<sqlite::Connection> conn)
      : conn_(std::move(conn)), guard_(conn_->Handle()) {}
  host::ConnectionRef Connection() const override { return conn_; }
  host::DataAccess& Data() override { return data_; }
  QueryShape Check(const std::string& sql, const std::vector<Param>& params) override {
    return CheckQuery(guard_, sql, params);
  }
  void SetReading(std::int32_t rowLimit, const std::vector<Param>& params) override {
    sqlite::Connection::ReadOptions read;
    read.rowLimit = rowLimit;
    for (const Param& p : params) read.parameters.emplace_back(":" + p.name, p.value);
    conn_->SetReadOptions(std::move(read));
  }
  bool LastResultCut() const override { return conn_->LastResultCut(); }

 private:
  std::shared_ptr<sqlite::Connection> conn_;
  ReadOnlyGuard guard_;  // after conn_, so that it goes first
  sqlite::DataAccess data_;
};

// A database file, read-only. Only a regular file: SQLite would wait
// forever in the open of a FIFO, and read a device.
std::shared_ptr<sqlite::Connection> OpenDatabase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw Failure{"cannot open the database " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) throw Failure{"the database " + path + " is not a regular file"};
  try {
    return sqlite::Connection::OpenFile(path, true);
  } catch (const rt::Error& e) {
    throw Failure{"cannot open the database " + path + ": " + rt::ToUtf8(e.Description())};
  }
}

}  // namespace

std::unique_ptr<Source> OpenSource(const Options& o, const std::string& sampleDb) {
  if (IsOdbcSource(o)) return OpenOdbcSource(o);
  if (IsPgSource(o)) return OpenPgSource(o);
  if (o.input != InputFormat::kNone) {
    const char separator = o.input == InputFormat::kTsv ? '\t' : ',';
    std::shared_ptr<sqlite::Connection> conn = sqlite::Connection::OpenMemory();
    LoadInputTable(*conn, ReadDelimited(o.inputPath, separator), o.headerLine);
    return std::make_unique<SqliteSource>(std::move(conn));
  }
  return std::make_unique<SqliteSource>(OpenDatabase(o.demo ? sampleDb : *o.db));
}

}  // namespace pik_app
