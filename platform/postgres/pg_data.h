// Data access over libpq, PostgreSQL's own client library: the
// application's connection is a server session, and a recordset reads the
// records of its query on open into the shared row store, as libpq
// delivers them, so that its record count is exact for what it keeps.
//
// Every query runs in a transaction started READ ONLY and always rolled
// back, never committed: what a read-only transaction still lets through
// (large objects and the like) is undone. The query goes over the extended
// protocol, which takes exactly one statement, as the query of a NO SCROLL
// cursor read in blocks: reading stops at the row limit plus one, so that
// time and memory follow the records kept, not the size of the result.
//
// Values become the texts the ODBC binding gives for the same types (see
// platform/postgres/pg_value_text.h); null stays null. Texts arrive as
// UTF-8 and are kept as they are.
//
// Notices the server sends (NOTICE, WARNING and the like) go to the
// connection's notice sink (platform/common/server_notice.h), never to
// standard error.
//
// A failure while the first block is read fails Open, as a query the
// server rejects does; a failure on a later block does not: Open succeeds
// with the result's fields, and every call that reads records raises that
// failure; no record of it is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/data_access.h"
#include "platform/common/read_settings.h"
#include "platform/common/server_notice.h"
#include "platform/postgres/pg_error.h"
#include "platform/postgres/pg_owners.h"
#include "runtime/export.h"

namespace postgres {

struct ConnectOptions {
  // Seconds to wait for the server when connecting, unless the connection
  // text (connect_timeout) or PGCONNECT_TIMEOUT says otherwise; 0 waits as
  // long as libpq does.
  std::int32_t connectTimeoutSeconds = 10;
  // A login that can act outside the database (superuser, the server-file
  // and server-program roles), itself or by SET ROLE, is refused unless
  // this is set (platform/common/server_roles.h).
  bool allowServerRoles = false;
  // Where the server's notices go from the start, those of the session's
  // own statements included; none: they are dropped.
  platform::NoticeSink notices;
};

class PIK_API Connection : public host::Connection, public platform::ReadSettings, public platform::NoticeTarget {
 public:
  // `conninfo`: a postgresql:// URI or key=value text, or a database name;
  // empty: libpq's own defaults (the PG* variables, the service file,
  // ~/.pgpass). Raises an Error (kErrConnection) when no connection can be
  // made or the role is refused; no message holds a password.
  static std::shared_ptr<Connection> Open(const std::string& conninfo, const ConnectOptions& options = {});
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool IsOpen() const { return conn_ != nullptr; }
  void Close() noexcept;

  // The names of the columns that `sql` gives, with the read options'
  // parameters bound, found without reading a row of it. Raises the
  // server's error for a query it rejects.
  std::vector<rt::Text> ResultColumns(const rt::Text& sql);

  // Asks the server to stop the query now running on this connection; the
  // query then fails with SQLSTATE 57014. With none running (it has yet to
  // reach the server while the transaction begins, say), the next query
  // fails so instead, unless ClearCancel comes first. Safe from another
  // thread.
  void Cancel();
  // A Cancel that has yet to stop a query no longer holds.
  void ClearCancel();

  // While it lives, the connection's query is at the server, where Cancel
  // reaches it: it is Cancel's only target, so that a request sent as a
  // query ends cannot stop the rollback or the next statement. Raises the
  // cancelled error for a Cancel that came first.
  class Querying {
   public:
    explicit Querying(Connection& c);
    ~Querying();
    Querying(const Querying&) = delete;
    Querying& operator=(const Querying&) = delete;

   private:
    Connection& c_;
  };
  // Shuts the connection's socket down, so that a read blocked on a server
  // that does not answer returns (and fails); the connection is of no use
  // afterwards. Safe from another thread, for the deadline after a Cancel.
  void Abandon();

  // Behind the recordset.
  PGconn* Handle() const { return conn_.get(); }
  // Whether texts from the server may be other than UTF-8 (a SQL_ASCII
  // database, or a query that changed the client encoding), so that they
  // are checked before they are kept.
  bool TextsNeedChecking() const;
  // After a failure: closes a connection that is no longer in a state to
  // run the next query read-only (lost, or stuck in a transaction).
  void CheckAfterQuery() noexcept;

 private:
  Connection() = default;
  void Connect(const std::string& conninfo, const ConnectOptions& options);
  void RefuseOutsidePowers(bool allow);

  ConnectionHandle conn_;
  bool serverAscii_ = false;
  // Cancel keeps this while its request is under way, and a query waits
  // for it to end: by then the server has taken the request.
  std::mutex queryingMutex_;
  bool querying_ = false;
  bool cancelPending_ = false;
  // Cancel and Abandon come from other threads; Close waits for them.
  std::mutex cancelMutex_;
  std::shared_ptr<PGcancel> cancel_;  // shared with a Cancel under way
  int socket_ = -1;
};

class PIK_API DataAccess : public host::DataAccess {
 public:
  std::unique_ptr<host::Recordset> CreateRecordset() override;
};

}  // namespace postgres
