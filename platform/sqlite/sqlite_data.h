// Data access over SQLite: the application's connection is an open database,
// and a recordset reads the whole result of its query into memory on open
// (a client-side cursor), so that its record count is exact.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/data_access.h"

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

class Connection : public host::Connection {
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

  // How the recordsets opened on this connection read their query, from
  // their next Open on. A program sets them; the control never sees them.
  struct ReadOptions {
    // At most this many records are read (0: all of them); reading stops
    // there, so a long result costs no more than its first records.
    std::int32_t rowLimit = 0;
    // Values bound to the query's named parameters by SQLite's own binding,
    // as texts; names with their prefix (":code"). A name the query does
    // not hold fails the open.
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  void SetReadOptions(ReadOptions options) { read_ = std::move(options); }
  const ReadOptions& GetReadOptions() const { return read_; }
  // Whether the last result read here stopped at the row limit with more
  // records left; set by every recordset's Open.
  bool LastResultCut() const { return lastResultCut_; }
  void NoteResultCut(bool cut) { lastResultCut_ = cut; }

  struct CloseDatabase {
    void operator()(sqlite3* db) const noexcept;
  };
  using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

 private:
  explicit Connection(DatabaseHandle db) : db_(std::move(db)) {}
  DatabaseHandle db_;
  ReadOptions read_;
  bool lastResultCut_ = false;
};

// A prepared statement's owner.
struct FinalizeStatement {
  void operator()(sqlite3_stmt* stmt) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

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
