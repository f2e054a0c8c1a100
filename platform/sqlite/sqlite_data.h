// Data access over SQLite: the application's connection is an open database,
// and a recordset reads the whole result of its query into memory on open
// (a client-side cursor), so that its record count is exact.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/data_access.h"

struct sqlite3;

namespace sqlite {

// Error numbers of this binding for states that SQLite itself cannot
// report; SQLite's own failures carry its result code and message.
inline constexpr std::int32_t kErrArguments = 3001;
inline constexpr std::int32_t kErrBofEof = 3021;
inline constexpr std::int32_t kErrNotFound = 3265;
inline constexpr std::int32_t kErrClosed = 3704;
inline constexpr std::int32_t kErrConnection = 3709;

class Connection : public host::Connection {
 public:
  // Raises an rt::Error when the database cannot be opened. A read-only
  // connection never creates a file.
  static std::shared_ptr<Connection> OpenFile(const std::string& path, bool readOnly);
  static std::shared_ptr<Connection> OpenMemory();
  ~Connection() override;

  bool IsOpen() const { return db_ != nullptr; }
  void Close();
  sqlite3* Handle() const { return db_; }
  // Runs statements that return nothing, for setting up data.
  void Execute(const std::string& sql);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class DataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

// The text a value shows as: integers in decimal, reals in their shortest
// form that reads back exactly, texts unchanged, blobs as X'hex'.
std::string IntegerText(long long v);
std::string RealText(double v);
std::string BlobText(const unsigned char* data, std::size_t size);

}  // namespace sqlite
