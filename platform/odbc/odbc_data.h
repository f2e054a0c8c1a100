// Data access over ODBC (unixODBC), for any driver: the application's
// connection is an ODBC connection made from a connection string or a data
// source name, and a recordset reads the whole result of its query on open
// (a client-side cursor), so that its record count is exact.
//
// A read-only connection (the default) runs every query, and every
// statement of its own, in a transaction of its own that is made read-only
// where the data source can (PostgreSQL: SET TRANSACTION READ ONLY; SQLite:
// its query_only pragma) and is always rolled back, never committed, so
// that what a read-only transaction still lets through is undone. The
// query text is exactly one statement that gives rows; its named
// parameters (:NAME) are bound as real parameters. The PostgreSQL driver
// is asked to prepare on the server without a cursor of its own, so that
// the values reach the server as parameters, never in the text (a
// connection string that sets UseDeclareFetch=1 or UseServerSidePrepare=0
// has the driver paste them in as quoted literals instead). A PostgreSQL
// role that can act outside the database is refused unless the
// application allows it. A row limit bounds the work, not only what is
// kept: reading stops one record past it and the statement is closed; on
// PostgreSQL, whose driver then reads a whole result before the first
// record, the server stops the query there itself (a LIMIT around it),
// and a read without a limit goes through a cursor of the binding's own,
// a block of rows at a time.
//
// Texts cross the driver manager as UTF-16 through the wide functions, or,
// for a driver that has none (the driver manager would turn them into
// Latin-1), as UTF-8 through the narrow ones. Values are read as UTF-8
// bytes where a probe at connect time shows that the driver hands back
// exact UTF-8 (the bytes go to the row store as they are), otherwise as
// UTF-16, and are kept in the generalized UTF-8 form that the list keeps.
// Values become texts as follows:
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
// What the driver says beside a statement that ran or rows fetched
// (SQL_SUCCESS_WITH_INFO: the server's notices) goes to the connection's
// notice sink (platform/odbc/driver_notices.h).
//
// A failure while the rows are read (after the query was accepted) does
// not fail Open: Open succeeds with the result's fields, and every call
// that reads records raises that failure; no record of it is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/data_access.h"
#include "platform/common/read_settings.h"
#include "platform/common/server_notice.h"
#include "platform/odbc/odbc_error.h"
#include "runtime/export.h"

namespace odbc {

// A handle of the driver manager's, as its header declares them all (void*);
// the ODBC headers stay out of this one, for their macros (BOOL, FAR, ...).
using RawHandle = void*;

struct ConnectOptions {
  // A read-only connection: autocommit off, every statement in a
  // read-only transaction that is rolled back (see above). False: the
  // driver's own autocommit, and statements that give no rows run too.
  bool readOnly = true;
  // Accept a PostgreSQL login that can act outside the database (superuser,
  // server files, server programs), itself or by SET ROLE, which no
  // transaction holds back; refused otherwise (platform/common/server_roles.h).
  bool allowServerRoles = false;
  // Seconds to wait for the server when connecting; 0 waits as long as
  // the driver does.
  std::int32_t loginTimeoutSeconds = 15;
  // Where the driver's notices go from the start; none: they are dropped.
  platform::NoticeSink notices;
};

class PIK_API Connection : public host::Connection, public platform::ReadSettings, public platform::NoticeTarget {
 public:
  // Raises an odbc::Error with the driver's SQLSTATE and message when the
  // connection cannot be made. The password never appears in a message.
  static std::shared_ptr<Connection> Open(const std::string& connectionString, const ConnectOptions& options = {});
  // A PostgreSQL role with powers outside the database raises an
  // odbc::Error with kErrServerRole unless options.allowServerRoles.
  // The data source of that name, as configured in odbc.ini.
  static std::shared_ptr<Connection> OpenDsn(const std::string& dsn, const ConnectOptions& options = {});
  ~Connection() override;

  bool IsOpen() const { return connected_; }
  void Close();
  // Whether the connection was made read-only: its statements run in
  // transactions that are rolled back, made read-only by the driver's
  // access mode or in SQL (PostgreSQL's SET TRANSACTION READ ONLY, the
  // session statement or SQLite's pragma for other sources). False when
  // that is not possible; the connection then works as the driver allows.
  bool IsReadOnly() const { return readOnly_; }
  std::string DriverName() const { return driverName_; }
  // The data source's product, as the driver names it ("PostgreSQL").
  std::string DbmsName() const { return dbmsName_; }
  // Whether the data source is PostgreSQL (its product, as the driver
  // names it).
  bool IsPostgres() const;
  // Whether values are read as UTF-8 bytes (the probe found the driver's
  // narrow texts exact) rather than as UTF-16.
  bool ReadsUtf8() const { return valuesUtf8_; }

  // The names of the columns that `sql` gives, found by preparing it
  // without running it (SQLPrepare, SQLDescribeCol), with the parameters
  // of the read options bound; none for a statement that gives no rows.
  // Raises the driver's error for a rejected query, and the binding's own
  // for a text that is not one statement or whose parameters do not match.
  std::vector<rt::Text> ResultColumns(const rt::Text& sql);

  void SetRowLimit(std::int32_t rowLimit) {
    ReadOptions read = GetReadOptions();
    read.rowLimit = rowLimit;
    SetReadOptions(std::move(read));
  }
  std::int32_t RowLimit() const { return GetReadOptions().rowLimit; }

  // Asks the driver to stop the statement now running on this connection
  // (SQLCancel). Safe from another thread or a signal watcher; a cancelled
  // query fails with SQLSTATE HY008 or the server's own state. With none
  // running, the next statement fails so instead, unless ClearCancel
  // comes first.
  void Cancel();
  // A Cancel that has yet to stop a statement no longer holds.
  void ClearCancel();

  // Behind the recordset.
  RawHandle Handle() const;
  // SQL_GETDATA_EXTENSIONS, as the driver answered.
  std::uint32_t GetDataExtensions() const { return getDataExtensions_; }
  Texts TextsOf() const { return texts_; }
  // Whether statements run in transactions that are rolled back, and the
  // statement that opens each of them (none: the driver's access mode
  // holds).
  bool RollsBack() const { return rollsBack_; }
  // PostgreSQL, with the driver reading whole results: a result without a
  // cut is read through a cursor of the binding's own, a block at a time.
  bool ReadsThroughCursor() const { return readsThroughCursor_; }
  const char16_t* TransactionGuard() const { return guard_; }
  // The statement now running, for Cancel; registered by the recordset.
  // Raises the cancelled error for a Cancel that came first.
  class Running {
   public:
    Running(Connection& c, RawHandle stmt);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    Connection& c_;
  };

 private:
  Connection();
  void Connect(const std::string& connectionString, const ConnectOptions& options);
  void DriverConnect(const std::string& connectionString, const ConnectOptions& options);
  void MakeReadOnly();
  Texts ProbeTexts();
  bool ProbeUtf8Values();
  void RefuseServerRole();
  // Runs a statement of the binding's own (in a transaction rolled back
  // after it); false when the source refuses it.
  bool Execute(const char16_t* sql);

  // The environment and connection handles (odbc_data.cpp).
  struct Handles;
  std::unique_ptr<Handles> handles_;
  bool connected_ = false;
  bool readOnly_ = false;
  std::uint32_t getDataExtensions_ = 0;
  Texts texts_ = Texts::kWide;
  std::string driverName_, dbmsName_;
  bool valuesUtf8_ = false;
  bool rollsBack_ = false;
  bool readsThroughCursor_ = false;
  const char16_t* guard_ = nullptr;
  std::mutex runningMutex_;
  RawHandle running_ = nullptr;  // a statement
  bool cancelPending_ = false;
};

class PIK_API DataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

}  // namespace odbc
