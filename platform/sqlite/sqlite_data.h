// Data access over SQLite: the application's connection is an open database,
// and a recordset reads the whole result of its query into memory on open
// (a client-side cursor), so that its record count is exact.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/data_access.h"
#include "platform/common/read_settings.h"
#include "runtime/export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

// Error numbers of this binding for states that SQLite itself cannot
// report; SQLite's own failures carry its result code and message.
inline constexpr std::int32_t kErrArguments = 3001;
inline constexpr std::int32_t kErrBofEof = 3021;
inline constexpr std::int32_t kErrNotFound = 3265;
inline constexpr std::int32_t kErrClosed = 3704;
inline constexpr std::int32_t kErrConnection = 3709;

class PIK_API Connection : public host::Connection, public platform::ReadSettings {
 public:
  // Raises an rt::Error when the database cannot be opened. A read-only
  // connection never creates a file.
  static std::shared_ptr<Connection> OpenFile(const std::string& path, bool readOnly);
  static std::shared_ptr<Connection> OpenMemory();
  ~Connection() override;

  bool IsOpen() const { return db_ != nullptr; }
  void Close();
  sqlite3* Handle() const { return db_.get(); }
  // Runs statements that return nothing, for setting up data.
  void Execute(const std::string& sql);

  // The read options' parameters are bound by SQLite's own binding: names
  // carry their prefix (":code"); a value for a name the query does not
  // hold fails the open, and a name left without a value reads null, as
  // SQLite has it (pik checks both before, sqlite::CheckReadQuery).

  struct CloseDatabase {
    void operator()(sqlite3* db) const noexcept;
  };
  using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

 private:
  explicit Connection(DatabaseHandle db) : db_(std::move(db)) {}
  DatabaseHandle db_;
};

// A prepared statement's owner.
struct PIK_API FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

class PIK_API DataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

}  // namespace sqlite
