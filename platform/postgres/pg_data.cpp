#include "platform/postgres/pg_data.h"

#include <libpq-fe.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "runtime/record_store.h"
#include "platform/common/limited_query.h"
#include "platform/common/server_roles.h"
#include "platform/common/sql_text.h"
#include "platform/common/stored_recordset.h"
#include "platform/common/value_text.h"
#include "platform/postgres/conninfo_secrets.h"
#include "platform/postgres/pg_value_text.h"

namespace postgres {

namespace {

// Rows asked for by one FETCH: fewer cost a round trip each, more hold a
// larger block in memory for no gain (bench/postgres measures it).
constexpr std::int32_t kFetchRows = 4096;
constexpr int kCancelMessageBytes = 256;
// The server's own words for a cancelled statement, for one that was
// cancelled before it was sent.
constexpr char kCancelledText[] = "canceling statement due to user request";

constexpr char kUtf8[] = "UTF8";
constexpr char kSqlAscii[] = "SQL_ASCII";
constexpr char kBegin[] = "BEGIN TRANSACTION READ ONLY";
constexpr char kRollback[] = "ROLLBACK";
// The query becomes the cursor's; nothing is written after it, so that no
// text of it can reach beyond the statement.
constexpr char kDeclare[] = "DECLARE pik_rows NO SCROLL CURSOR FOR ";
constexpr char kBlanks[] = " \t\r\n\f\v";
constexpr char kStateSyntaxError[] = "42601";
constexpr char kNotAQuery[] = "only a query that gives rows can be read (SELECT, VALUES, TABLE)";
constexpr int kDecimal = 10;
constexpr char kFetchForward[] = "FETCH FORWARD ";
constexpr char kFromCursor[] = " FROM pik_rows";
// The columns without a row read: the cursor stays before its first row.
constexpr char kDescribe[] = "FETCH FORWARD 0 FROM pik_rows";
// The forms the values' texts are read in; the session is read-only by
// default too, for anything run outside the binding's transactions.
constexpr char kSessionSettings[] =
    "SET DateStyle = ISO; SET IntervalStyle = postgres; SET extra_float_digits = 1; "
    "SET bytea_output = hex; SET default_transaction_read_only = on";

// libpq's receiver of the connection's notices: to its sink, in place of
// libpq's own printing on standard error.
void ReceiveNotice(void* connection, const PGresult* notice) {
  const auto field = [notice](int code) {
    const char* text = PQresultErrorField(notice, code);
    return std::string(text != nullptr ? text : "");
  };
  try {
    static_cast<const Connection*>(connection)
        ->Tell({field(PG_DIAG_SEVERITY), field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_PRIMARY),
                field(PG_DIAG_MESSAGE_DETAIL)});
  } catch (...) {
    // Out of memory for its texts: the notice is lost, libpq goes on.
  }
}

ResultHandle Exec(PGconn* conn, const char* sql) { return ResultHandle(PQexec(conn, sql)); }

void Expect(const ResultHandle& r, PGconn* conn, ExecStatusType status) {
  if (!r || PQresultStatus(r.get()) != status) throw ResultError(r.get(), conn);
}

// The query with its named parameters as $n, their values lined up.
platform::BoundQuery Bind(const rt::Text& sql, const Connection::ReadOptions& read) {
  if (sql.find(u'\0') != rt::Text::npos) RaiseOwn(kErrArguments, "The query holds a null character.");
  platform::BindResult bound = platform::BindNamedParameters(rt::ToUtf8(sql), platform::Placeholder::kNumbered,
                                                             platform::SqlServers::kPostgres, read.parameters);
  if (!bound.error.empty()) RaiseOwn(kErrArguments, bound.error);
  for (const std::string& v : bound.query.values)
    if (v.find('\0') != std::string::npos) RaiseOwn(kErrArguments, "A parameter's value holds a null character.");
  if (bound.query.values.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    RaiseOwn(kErrArguments, "The query has too many parameters.");
  return std::move(bound.query);
}

// The transaction every query runs in, rolled back whatever happens.
class ReadOnlyTransaction {
 public:
  explicit ReadOnlyTransaction(Connection& c) : c_(c) {
    if (PQtransactionStatus(c.Handle()) != PQTRANS_IDLE) {
      c.CheckAfterQuery();
      RaiseOwn(kErrConnection, "The connection is not ready for a query.");
    }
    try {
      Expect(Exec(c.Handle(), kBegin), c.Handle(), PGRES_COMMAND_OK);
    } catch (...) {
      c.CheckAfterQuery();
      throw;
    }
  }
  ~ReadOnlyTransaction() {
    ResultHandle done = Exec(c_.Handle(), kRollback);
    c_.CheckAfterQuery();
  }
  ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
  ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

 private:
  Connection& c_;
};

// Within a transaction: the cursor over the query.
void DeclareCursor(PGconn* conn, const platform::BoundQuery& q) {
  const std::string text = kDeclare + q.text;
  std::vector<const char*> values;
  values.reserve(q.values.size());
  for (const std::string& v : q.values) values.push_back(v.c_str());
  ResultHandle r(PQexecParams(conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
  if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return;
  Error e = ResultError(r.get(), conn);
  // A statement that is no query (DELETE, SET, COPY ...) fails at its first
  // word: said so, with the server's words.
  const char* at = r ? PQresultErrorField(r.get(), PG_DIAG_STATEMENT_POSITION) : nullptr;
  const std::size_t lead = q.text.find_first_not_of(kBlanks);
  if (e.SqlState() == kStateSyntaxError && at != nullptr && lead != std::string::npos &&
      std::strtoul(at, nullptr, kDecimal) == sizeof kDeclare + lead)
    throw Error(e.Number(),
                std::string(kStateSyntaxError) + ": " + kNotAQuery + ": " +
                    rt::ToUtf8(e.Description()).substr(sizeof kStateSyntaxError + 1),
                e.SqlState());
  throw e;
}

// The result's form, as libpq numbers it: one for all its columns.
constexpr int kTextResult = 0;
constexpr int kBinaryResult = 1;
// The unnamed statement, prepared to learn the result's columns before it
// runs.
constexpr char kUnnamed[] = "";

ResultHandle PrepareBound(PGconn* conn, const std::string& text, const std::vector<std::string>& boundValues) {
  return ResultHandle(PQprepare(conn, kUnnamed, text.c_str(), static_cast<int>(boundValues.size()), nullptr));
}

ResultHandle ExecPrepared(PGconn* conn, const std::vector<std::string>& boundValues, bool binary) {
  std::vector<const char*> values;
  values.reserve(boundValues.size());
  for (const std::string& v : boundValues) values.push_back(v.c_str());
  return ResultHandle(PQexecPrepared(conn, kUnnamed, static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, binary ? kBinaryResult : kTextResult));
}

ResultHandle FetchBlock(PGconn* conn, std::int32_t rows, bool binary) {
  const std::string sql = kFetchForward + std::to_string(rows) + kFromCursor;
  ResultHandle r(PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                              binary ? kBinaryResult : kTextResult));
  Expect(r, conn, PGRES_TUPLES_OK);
  return r;
}

struct Column {
  rt::Text name;
  ValueKind kind = ValueKind::kText;
  BinaryKind binary = BinaryKind::kNone;
};

[[noreturn]] void RaiseOwnText(std::int32_t number, const char16_t* text) { RaiseOwn(number, rt::ToUtf8(text)); }

constexpr platform::StoredRecordset::Errors kRecordsetErrors = {
    RaiseOwnText, kErrArguments, kErrBofEof, kErrNotFound, kErrClosed, u"The recordset is closed."};

class Recordset : public platform::StoredRecordset {
 public:
  Recordset() : StoredRecordset(kRecordsetErrors) {}
  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override;

 private:
  // The columns, from a result or a statement's description; whether the
  // rows are read in the binary form.
  void Describe(const PGresult* block);
  // The records are read: whether the result was cut, and the fields.
  void Finish(Connection& conn, bool cut);
  // Keeps the block's records up to `limit` (0: all); true when the result
  // was cut there with records left.
  bool Keep(const PGresult* block, std::size_t limit, bool checkTexts);
  void PutText(std::string_view bytes, bool checkTexts) {
    if (checkTexts && !rt::IsExactWtf8(bytes)) {
      scratch_ = rt::ToWtf8(rt::FromUtf8(bytes));
      Store().PutBytes(scratch_);
      return;
    }
    Store().PutBytes(bytes);
  }

  void PutBinary(const Column& column, std::string_view value, bool checkTexts);

  std::vector<Column> columns_;
  bool binary_ = false;
  std::string scratch_;
};

void Recordset::Describe(const PGresult* block) {
  const int count = PQnfields(block);
  columns_.assign(static_cast<std::size_t>(count), Column{});
  std::vector<rt::Text> names;
  names.reserve(columns_.size());
  for (int i = 0; i < count; ++i) {
    Column& c = columns_[static_cast<std::size_t>(i)];
    c.name = rt::FromUtf8(PQfname(block, i));
    c.kind = KindOfType(PQftype(block, i));
    c.binary = BinaryKindOfType(PQftype(block, i));
    names.push_back(c.name);
  }
  // A bytea's text is twice its bytes, in the result and in libpq's buffer:
  // its binary form, where every column has one read here.
  binary_ = std::any_of(columns_.begin(), columns_.end(),
                        [](const Column& c) { return c.binary == BinaryKind::kBytea; }) &&
            std::none_of(columns_.begin(), columns_.end(),
                         [](const Column& c) { return c.binary == BinaryKind::kNone; });
  NewResult(std::move(names));  // a store of as many cells as the result has columns
}

bool Recordset::Keep(const PGresult* block, std::size_t limit, bool checkTexts) {
  const int rows = PQntuples(block);
  const int count = static_cast<int>(columns_.size());
  rt::RecordStore& store = Store();
  for (int r = 0; r < rows; ++r) {
    if (limit != 0 && Rows() == limit) return true;  // a record beyond the limit
    store.BeginRecord();
    for (int c = 0; c < count; ++c) {
      // Only an empty value may be a null one.
      const int length = PQgetlength(block, r, c);
      if (length == 0 && PQgetisnull(block, r, c)) {
        store.PutNull();
        continue;
      }
      const std::string_view value(PQgetvalue(block, r, c), static_cast<std::size_t>(length));
      const Column& column = columns_[static_cast<std::size_t>(c)];
      const ValueKind kind = column.kind;
      if (binary_) {
        PutBinary(column, value, checkTexts);
      } else if (kind == ValueKind::kText) {
        PutText(value, checkTexts);
      } else if (kind == ValueKind::kBytea && IsHexBytea(value)) {
        WriteHexBytea(value, store.PutRoom(HexByteaLength(value)));
      } else {
        ConvertValue(kind, value, scratch_);
        store.PutBytes(scratch_);
      }
    }
    store.EndRecord();
    if (Rows() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      RaiseOwn(kErrArguments, "The result has too many records.");
  }
  return false;
}

void Recordset::PutBinary(const Column& column, std::string_view value, bool checkTexts) {
  switch (column.binary) {
    case BinaryKind::kText: PutText(value, checkTexts); return;
    case BinaryKind::kJsonb:
      if (const std::optional<std::string_view> text = JsonbText(value)) {
        PutText(*text, checkTexts);
        return;
      }
      RaiseOwn(kErrServer, "The server sent a jsonb value in a form this program does not read.");
    case BinaryKind::kBytea: {
      const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
      platform::WriteBlobText(bytes, value.size(), Store().PutRoom(platform::BlobTextLength(value.size())));
      return;
    }
    default:
      if (!ConvertBinary(column.binary, value, scratch_))
        RaiseOwn(kErrServer, "The server sent a value that does not read as its column's type.");
      Store().PutBytes(scratch_);
  }
}

void Recordset::Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
                     std::int32_t lockType, std::int32_t options) {
  (void)cursorType, (void)lockType, (void)options;  // read forward, read-only, as text, whatever is asked
  if (IsOpen()) RaiseOwn(kErrArguments, "The recordset is already open.");
  if (connection == nullptr) RaiseOwn(kErrConnection, "No connection was given.");
  auto* conn = dynamic_cast<postgres::Connection*>(connection.get());
  if (conn == nullptr) RaiseOwn(kErrArguments, "The connection is not a PostgreSQL connection.");
  if (!conn->IsOpen()) RaiseOwn(kErrConnection, "The connection is closed.");
  conn->NoteResultCut(false);
  const platform::BoundQuery query = Bind(source, conn->GetReadOptions());
  const std::size_t limit = static_cast<std::size_t>(std::max(conn->GetReadOptions().rowLimit, 0));
  // At most the limit plus the one record that tells whether any were left.
  std::size_t asked = 0;
  auto nextBlock = [&] {
    std::size_t n = static_cast<std::size_t>(kFetchRows);
    if (limit != 0) n = std::min(n, limit + 1 - asked);
    asked += n;
    return static_cast<std::int32_t>(n);
  };

  bool cut = false;
  // With a cut: the query stopped there by the server, in one statement.
  // A text that does not read as a subquery (not a query, say) goes the
  // cursor's way, which tells what is wrong in its own words.
  const std::optional<std::string> limited =
      limit != 0 ? platform::LimitedQuery(query.text, limit + 1) : std::nullopt;
  if (limited) {
    ReadOnlyTransaction transaction(*conn);
    std::optional<Connection::Querying> querying(std::in_place, *conn);
    PGconn* pg = conn->Handle();
    // Prepared and described first, so that the rows come in the form
    // their columns are best read in.
    ResultHandle prepared = PrepareBound(pg, *limited, query.values);
    if (prepared && PQresultStatus(prepared.get()) == PGRES_COMMAND_OK) {
      ResultHandle described(PQdescribePrepared(pg, kUnnamed));
      Expect(described, pg, PGRES_COMMAND_OK);
      Describe(described.get());
      ResultHandle rows = ExecPrepared(pg, query.values, binary_);
      querying.reset();
      Expect(rows, pg, PGRES_TUPLES_OK);
      cut = Keep(rows.get(), limit, conn->TextsNeedChecking());
      rows.reset();
      Finish(*conn, cut);
      return;
    }
    querying.reset();
    const char* state = prepared ? PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr || std::strcmp(state, kStateSyntaxError) != 0) throw ResultError(prepared.get(), pg);
  }  // rolled back, whatever the query did
  {
    ReadOnlyTransaction transaction(*conn);
    PGconn* pg = conn->Handle();
    // Ends before the rollback, which no Cancel is to reach.
    const Connection::Querying querying(*conn);
    DeclareCursor(pg, query);
    {
      ResultHandle described = Exec(pg, kDescribe);
      Expect(described, pg, PGRES_TUPLES_OK);
      Describe(described.get());
    }
    std::int32_t n = nextBlock();
    ResultHandle block = FetchBlock(pg, n, binary_);  // the query's own failure fails the open
    try {
      for (;;) {
        cut = Keep(block.get(), limit, conn->TextsNeedChecking());
        if (cut || PQntuples(block.get()) < n || (limit != 0 && asked > limit)) break;
        n = nextBlock();
        block.reset();  // a block of long values is not held beside the next
        block = FetchBlock(pg, n, binary_);
      }
    } catch (...) {
      // The query was accepted; its rows could not all be read. Nothing of
      // them is kept, and every call that reads records raises this.
      FailReading(std::current_exception());
      cut = false;
    }
  }  // rolled back: the cursor and whatever the query did are gone
  Finish(*conn, cut);
}

void Recordset::Finish(Connection& conn, bool cut) {
  conn.NoteResultCut(cut);
  Opened();
}

}  // namespace

// -------------------------------------------------------------- connection

std::shared_ptr<Connection> Connection::Open(const std::string& conninfo, const ConnectOptions& options) {
  std::shared_ptr<Connection> c(new Connection());
  c->Connect(conninfo, options);
  return c;
}

void Connection::Connect(const std::string& conninfo, const ConnectOptions& options) {
  if (conninfo.find('\0') != std::string::npos)
    RaiseOwn(kErrArguments, "The connection text holds a null character.");
  SetNoticeSink(options.notices);
  // Later entries override what the expanded text says: the encoding is
  // ours to choose, and a replication session is no place for a query. The
  // timeout comes first, so that the text or PGCONNECT_TIMEOUT can change it.
  std::vector<const char*> keys, values;
  const std::string timeout = std::to_string(options.connectTimeoutSeconds);
  if (options.connectTimeoutSeconds > 0 && std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keys.push_back("connect_timeout");
    values.push_back(timeout.c_str());
  }
  keys.push_back("fallback_application_name");
  values.push_back("pik");
  if (!conninfo.empty()) {
    keys.push_back("dbname");
    values.push_back(conninfo.c_str());
  }
  keys.push_back("client_encoding");
  values.push_back(kUtf8);
  keys.push_back("replication");
  values.push_back("false");
  keys.push_back(nullptr);
  values.push_back(nullptr);

  conn_.reset(PQconnectdbParams(keys.data(), values.data(), 1));
  if (conn_ == nullptr) RaiseOwn(kErrConnection, "libpq could not start a connection.");
  PQsetNoticeReceiver(conn_.get(), ReceiveNotice, this);
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &parseError);
    const bool unreadable = !conninfo.empty() && parsed == nullptr;
    PQconninfoFree(parsed);
    PQfreemem(parseError);
    Error e = ConnectError(conn_.get(), SecretsOf(conninfo), unreadable);
    conn_.reset();
    throw e;
  }
  try {
    const char* encoding = PQparameterStatus(conn_.get(), "client_encoding");
    if (encoding == nullptr || std::strcmp(encoding, kUtf8) != 0)
      RaiseOwn(kErrConnection, "The server does not send its texts as UTF-8.");
    const char* serverEncoding = PQparameterStatus(conn_.get(), "server_encoding");
    serverAscii_ = serverEncoding != nullptr && std::strcmp(serverEncoding, kSqlAscii) == 0;
    Expect(Exec(conn_.get(), kSessionSettings), conn_.get(), PGRES_COMMAND_OK);
    RefuseOutsidePowers(options.allowServerRoles);
  } catch (...) {
    conn_.reset();
    throw;
  }
  std::lock_guard<std::mutex> lock(cancelMutex_);
  if (PGcancel* c = PQgetCancel(conn_.get())) cancel_ = std::shared_ptr<PGcancel>(c, FreeCancel{});
  socket_ = PQsocket(conn_.get());
}

void Connection::RefuseOutsidePowers(bool allow) {
  ResultHandle r = Exec(conn_.get(), platform::kPgOutsidePowersQuery);
  Expect(r, conn_.get(), PGRES_TUPLES_OK);
  if (PQntuples(r.get()) != 1 || PQnfields(r.get()) != 1)
    RaiseOwn(kErrConnection, "The server did not say what the role may do.");
  const std::string powers = PQgetvalue(r.get(), 0, 0);
  if (!powers.empty() && !allow) RaiseOwn(kErrConnection, platform::OutsidePowersRefusal(powers));
}

Connection::~Connection() { Close(); }

void Connection::Close() noexcept {
  {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    cancel_.reset();
    socket_ = -1;
  }
  conn_.reset();
}

void Connection::Cancel() {
  std::lock_guard<std::mutex> querying(queryingMutex_);
  if (!querying_) {
    cancelPending_ = true;
    return;
  }
  // PQcancel waits for the server's answer: outside cancelMutex_, on a
  // request of its own, so that Close need not wait for it.
  std::shared_ptr<PGcancel> request;
  {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    if (cancel_ == nullptr) return;
    request = cancel_;
  }
  char message[kCancelMessageBytes];
  (void)PQcancel(request.get(), message, sizeof message);
}

void Connection::ClearCancel() {
  std::lock_guard<std::mutex> lock(queryingMutex_);
  cancelPending_ = false;
}

Connection::Querying::Querying(Connection& c) : c_(c) {
  std::lock_guard<std::mutex> lock(c_.queryingMutex_);
  if (c_.cancelPending_) {
    c_.cancelPending_ = false;
    throw Error(kErrServer, std::string(kStateCancelled) + ": " + kCancelledText, kStateCancelled);
  }
  c_.querying_ = true;
}

Connection::Querying::~Querying() {
  std::lock_guard<std::mutex> lock(c_.queryingMutex_);
  c_.querying_ = false;
}

void Connection::Abandon() {
  std::lock_guard<std::mutex> lock(cancelMutex_);
  if (socket_ >= 0) (void)::shutdown(socket_, SHUT_RDWR);
}

bool Connection::TextsNeedChecking() const {
  if (serverAscii_ || conn_ == nullptr) return true;
  const char* encoding = PQparameterStatus(conn_.get(), "client_encoding");
  return encoding == nullptr || std::strcmp(encoding, kUtf8) != 0;
}

void Connection::CheckAfterQuery() noexcept {
  if (conn_ == nullptr) return;
  if (PQstatus(conn_.get()) != CONNECTION_OK || PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) Close();
}

std::vector<rt::Text> Connection::ResultColumns(const rt::Text& sql) {
  if (!IsOpen()) RaiseOwn(kErrConnection, "The connection is closed.");
  const platform::BoundQuery query = Bind(sql, GetReadOptions());
  ReadOnlyTransaction transaction(*this);
  const Querying querying(*this);
  DeclareCursor(conn_.get(), query);
  ResultHandle r = Exec(conn_.get(), kDescribe);
  Expect(r, conn_.get(), PGRES_TUPLES_OK);
  std::vector<rt::Text> names;
  names.reserve(static_cast<std::size_t>(PQnfields(r.get())));
  for (int i = 0; i < PQnfields(r.get()); ++i) names.push_back(rt::FromUtf8(PQfname(r.get(), i)));
  return names;
}

std::unique_ptr<host::Recordset> DataAccess::CreateRecordset() { return std::make_unique<Recordset>(); }

}  // namespace postgres
