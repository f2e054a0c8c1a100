// Data access over ODBC (unixODBC), for any driver: the application's
// connection is an ODBC connection made from a connection string or a data
// source name, and a recordset reads the whole result of its query on open
// (a client-side cursor), so that its record count is exact.
//
// Texts cross the driver manager as UTF-16 through the wide functions, or,
// for a driver that has none (the driver manager would turn them into
// Latin-1), as UTF-8 through the narrow ones; values are read as UTF-16
// either way (the driver converts them) and kept in the generalized UTF-8
// form that the list keeps, which takes them as they are. Values become texts as follows:
//   character types (CHAR, VARCHAR, LONGVARCHAR and the W kinds): unchanged,
//     padding included;
//   integers (BIT, TINYINT, SMALLINT, INTEGER, BIGINT): decimal, as the
//     driver writes them ("42", "-7", "1" for a true bit);
//   DECIMAL, NUMERIC: the driver's exact decimal text, scale kept ("1.500");
//   REAL: the shortest form that reads back as the same single ("0.1");
//   FLOAT, DOUBLE: the shortest form that reads back as the same double
//     ("0.1", "1e+20", "NaN", "Inf", "-Inf");
//   DATE "2024-01-31"; TIME "10:11:12" or "10:11:12.5"; TIMESTAMP
//     "2024-01-31 10:11:12" or with its fraction ("...:12.25");
//   BINARY, VARBINARY, LONGVARBINARY: X'0A1BFF';
//   anything else (intervals, GUIDs, driver-specific types): the driver's
//     own text of it;
//   null: null (an empty text in the list).
//
// A failure while the rows are read (after the query was accepted) does
// not fail Open: Open succeeds with the result's fields, and every call
// that reads records raises that failure; no record of it is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/data_access.h"
#include "platform/odbc/diagnostics.h"
#include "platform/odbc/handle.h"

namespace odbc {

struct ConnectOptions {
  // Ask for a read-only connection (SQL_ATTR_ACCESS_MODE, or the session
  // made read-only in SQL where the driver ignores that).
  bool readOnly = true;
  // Seconds to wait for the server when connecting; 0 waits as long as
  // the driver does.
  std::int32_t loginTimeoutSeconds = 15;
};

class Connection : public host::Connection {
 public:
  // Raises an odbc::Error with the driver's SQLSTATE and message when the
  // connection cannot be made. The password never appears in a message.
  static std::shared_ptr<Connection> Open(const std::string& connectionString,
                                          const ConnectOptions& options = {});
  // The data source of that name, as configured in odbc.ini.
  static std::shared_ptr<Connection> OpenDsn(const std::string& dsn, const ConnectOptions& options = {});
  ~Connection() override;

  bool IsOpen() const { return connected_; }
  void Close();
  // Whether the connection was made read-only: by the driver's access mode
  // or, for drivers that ignore it, by the SQL statement that makes the
  // session read-only. False when neither is possible; the connection then
  // works as the driver allows.
  bool IsReadOnly() const { return readOnly_; }
  std::string DriverName() const { return driverName_; }

  // The names of the columns that `sql` gives, found by preparing it
  // without running it (SQLPrepare, SQLDescribeCol); none for a statement
  // that gives no rows. Raises the driver's error for a rejected query.
  std::vector<rt::Text> ResultColumns(const rt::Text& sql);

  // The recordsets opened from now on read at most `rowLimit` records (0:
  // all); reading stops there. Whether the last result stopped at the
  // limit with records left:
  void SetRowLimit(std::int32_t rowLimit) { rowLimit_ = rowLimit; }
  std::int32_t RowLimit() const { return rowLimit_; }
  bool LastResultCut() const { return lastResultCut_; }
  void NoteResultCut(bool cut) { lastResultCut_ = cut; }

  // Asks the driver to stop the statement now running on this connection,
  // if any (SQLCancel). Safe from another thread or a signal watcher; a
  // cancelled query fails with SQLSTATE HY008 or the server's own state.
  void Cancel();

  // Behind the recordset.
  SQLHDBC Handle() const { return dbc_.Get(); }
  SQLUINTEGER GetDataExtensions() const { return getDataExtensions_; }
  Texts TextsOf() const { return texts_; }
  // The statement now running, for Cancel; registered by the recordset.
  class Running {
   public:
    Running(Connection& c, SQLHSTMT stmt);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    Connection& c_;
  };

 private:
  Connection() = default;
  void Connect(const std::string& connectionString, const ConnectOptions& options);
  Texts ProbeTexts();
  // Runs a statement of the binding's own; false when the source refuses it.
  bool Execute(const char16_t* sql);

  EnvHandle env_;
  DbcHandle dbc_;
  bool connected_ = false;
  bool readOnly_ = false;
  SQLUINTEGER getDataExtensions_ = 0;
  Texts texts_ = Texts::kWide;
  std::string driverName_;
  std::int32_t rowLimit_ = 0;
  bool lastResultCut_ = false;
  std::mutex runningMutex_;
  SQLHSTMT running_ = nullptr;
};

class DataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

}  // namespace odbc
