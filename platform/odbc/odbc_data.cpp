#include "platform/odbc/odbc_data.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <type_traits>

#include "platform/common/limited_query.h"
#include "platform/common/server_roles.h"
#include "platform/common/stored_recordset.h"
#include "platform/common/value_text.h"
#include "platform/odbc/connection_string.h"
#include "platform/odbc/diagnostics.h"
#include "platform/odbc/driver_notices.h"
#include "platform/odbc/handle.h"
#include "platform/odbc/read_query.h"

namespace odbc {

struct Connection::Handles {
  EnvHandle env;
  DbcHandle dbc;
};

// What the public header says of the driver manager's types without its header.
static_assert(std::is_same_v<RawHandle, SQLHANDLE> && std::is_same_v<RawHandle, SQLHSTMT>);
static_assert(std::is_same_v<std::uint32_t, SQLUINTEGER>);

namespace {

constexpr SQLSMALLINT kDriverNameChars = 256;
// Bytes of UTF-8 that one character takes at most.
constexpr SQLULEN kMaxUtf8Bytes = 4;
constexpr SQLSMALLINT kColumnNameChars = 256;  // a longer name is asked for again with room for it
// Columns up to this many UTF-16 units (or bytes, for binary ones) wide are
// bound into the row buffer; wider or unbounded ones are read in pieces.
constexpr SQLULEN kMaxBoundUnits = 2048;
constexpr SQLULEN kMaxBoundBytes = 4096;
// Room for the text of a number, a date, an interval or a GUID, whatever
// size the driver gives for it.
constexpr SQLULEN kMinTextUnits = 64;
// The row buffer of one block fetch: about this many bytes, at most this
// many rows.
constexpr std::size_t kBlockBytes = std::size_t{256} * 1024;
constexpr SQLULEN kMaxBlockRows = 512;
// One SQLGetData call reads at most this much of a long value.
constexpr std::size_t kPieceUnits = 4096;
constexpr std::size_t kPieceBytes = 8192;
// The room for long values kept from one to the next; a longer one's goes.
constexpr std::size_t kKeptLongBytes = std::size_t{1} << 20;
constexpr std::size_t kUnit = sizeof(char16_t);
constexpr std::size_t kByte = 1;
// For data sources whose drivers ignore the access mode: what makes their
// statements read-only, run first in each transaction (a query could undo
// a session setting).
constexpr char kPostgres[] = "PostgreSQL";
constexpr char16_t kPgReadOnlyTransaction[] = u"SET TRANSACTION READ ONLY";
constexpr const char16_t* kReadOnlySessionStatements[] = {u"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
                                                          u"PRAGMA query_only = ON"};
// The PostgreSQL driver pastes bound values into the statement's text as
// quoted literals when it fetches through a cursor of its own or prepares
// on its side; these settings have it prepare on the server, so that the
// values go there as parameters of the extended protocol. It then reads a
// whole result at once: a cut is bounded by the server's own LIMIT.
constexpr char kPgDriverFile[] = "psqlodbc";
struct DriverSetting {
  const char* key;
  const char* abbreviation;  // the driver's short key for it
  const char* value;
};
constexpr DriverSetting kPgNoDriversCursor = {"UseDeclareFetch", "B6", "0"};
constexpr DriverSetting kPgServerPrepare = {"UseServerSidePrepare", "C8", "1"};
constexpr DriverSetting kPgServerParameters[] = {kPgNoDriversCursor, kPgServerPrepare};
constexpr char kStateSyntaxError[] = "42601";
// PostgreSQL without a cut: the query read through a cursor of the
// binding's own, a block of rows at a time, so that the driver never holds
// the whole result. Nothing is written after the query, so that no text of
// it can reach beyond the statement.
constexpr char16_t kPgDeclare[] = u"DECLARE pik_rows NO SCROLL CURSOR FOR ";
constexpr std::size_t kPgBlockRows = 4096;
constexpr char kPgFetchForward[] = "FETCH FORWARD ";
constexpr char kPgFromCursor[] = " FROM pik_rows";

enum class Kind { kText, kFloat, kDouble, kBinary };

struct Column {
  rt::Text name;
  Kind kind = Kind::kText;
  bool bound = false;                                // in the row buffer, else read by SQLGetData
  std::size_t offset = 0, bytes = 0, indicator = 0;  // within one row of the buffer
};

Kind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_REAL: return Kind::kFloat;
    case SQL_FLOAT:
    case SQL_DOUBLE: return Kind::kDouble;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return Kind::kBinary;
    default: return Kind::kText;  // the driver's own text of it
  }
}

std::size_t AlignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

struct ColumnInfo {
  rt::Text name;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
};

ColumnInfo DescribeColumn(SQLHSTMT stmt, SQLUSMALLINT number, Texts texts) {
  ColumnInfo info;
  std::vector<char16_t> wideName(kColumnNameChars);
  std::vector<SQLCHAR> narrowName(kColumnNameChars);
  SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
  const bool wide = texts == Texts::kWide;
  for (;;) {
    const std::size_t room = wide ? wideName.size() : narrowName.size();
    SQLRETURN rc = wide ? SQLDescribeColW(stmt, number, reinterpret_cast<SQLWCHAR*>(wideName.data()),
                                          static_cast<SQLSMALLINT>(room), &nameLength, &info.type, &info.size,
                                          &digits, &nullable)
                        : SQLDescribeCol(stmt, number, narrowName.data(), static_cast<SQLSMALLINT>(room),
                                         &nameLength, &info.type, &info.size, &digits, &nullable);
    Check(rc, SQL_HANDLE_STMT, stmt, texts);
    nameLength = std::max<SQLSMALLINT>(nameLength, 0);
    if (static_cast<std::size_t>(nameLength) < room) break;
    // Cut: once more with room for it.
    (wide ? wideName.resize(static_cast<std::size_t>(nameLength) + 1)
          : narrowName.resize(static_cast<std::size_t>(nameLength) + 1));
  }
  if (wide) info.name.assign(wideName.data(), static_cast<std::size_t>(nameLength));
  else
    info.name = rt::FromUtf8(
        std::string_view(reinterpret_cast<const char*>(narrowName.data()), static_cast<std::size_t>(nameLength)));
  return info;
}

[[noreturn]] void RaiseOwnText(std::int32_t number, const char16_t* text) { RaiseOwn(number, text); }

constexpr platform::StoredRecordset::Errors kRecordsetErrors = {
    RaiseOwnText, kErrArguments, kErrBofEof,
    kErrNotFound, kErrClosed,    u"The recordset is closed: the command returned no result set."};

class Recordset : public platform::StoredRecordset {
 public:
  Recordset() : StoredRecordset(kRecordsetErrors) {}
  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override;

 private:
  // Runs `sql` and reads its result; raises before anything of it is kept.
  void Read(Connection& conn, const rt::Text& sql);
  // PostgreSQL: the same through a cursor, a block at a time.
  void ReadThroughCursor(Connection& conn, const rt::Text& sql);
  void Describe(SQLHSTMT stmt, SQLSMALLINT count);
  std::vector<rt::Text> ColumnNames() const {
    std::vector<rt::Text> names;
    names.reserve(columns_.size());
    for (const Column& c : columns_) names.push_back(c.name);
    return names;
  }
  // Reads every record, or `rowLimit` of them (0: no limit); true when
  // records were left. What the driver says beside a fetch goes to `notices`.
  bool Fetch(SQLHSTMT stmt, SQLUINTEGER getDataExtensions, std::size_t rowLimit,
             const platform::NoticeTarget& notices);

  // Cells into the row store as the list keeps them: texts in the
  // generalized UTF-8 form, so that a list shows the records as they are.
  void PutNull() { Store().PutNull(); }
  void PutUnits(const void* data, std::size_t units) {
    wide_.resize(units);
    if (units) std::memcpy(wide_.data(), data, units * kUnit);  // the driver's buffer may be unaligned
    PutWide();
  }
  // wide_ in the stored form, made where the store keeps it.
  void PutWide() { rt::WriteWtf8(wide_, Store().PutRoom(rt::Wtf8Length(wide_))); }
  void PutAscii(const std::string& s) { Store().PutBytes(s); }
  // A text as the driver handed it over: UTF-8 bytes as they are, or
  // UTF-16 units.
  void PutText(const void* data, std::size_t bytes) {
    if (utf8_) Store().PutBytes(std::string_view(static_cast<const char*>(data), bytes));
    else PutUnits(data, bytes / kUnit);
  }
  SQLSMALLINT TextType() const { return utf8_ ? SQL_C_CHAR : SQL_C_WCHAR; }
  std::size_t TerminatorBytes() const { return utf8_ ? kByte : kUnit; }
  // A value read by SQLGetData, in pieces as long as it needs.
  void PutLong(SQLHSTMT stmt, SQLUSMALLINT column, Kind kind);

  std::vector<Column> columns_;
  Texts texts_ = Texts::kWide;
  bool utf8_ = false;  // values read as UTF-8 bytes
  std::u16string wide_;
  std::vector<unsigned char> pieceBytes_, longBytes_;
};

void Recordset::Describe(SQLHSTMT stmt, SQLSMALLINT count) {
  columns_.assign(static_cast<std::size_t>(count), Column{});
  for (SQLSMALLINT i = 0; i < count; ++i) {
    Column& col = columns_[static_cast<std::size_t>(i)];
    ColumnInfo info = DescribeColumn(stmt, static_cast<SQLUSMALLINT>(i + 1), texts_);
    col.name = std::move(info.name);
    const SQLSMALLINT type = info.type;
    const SQLULEN size = info.size;
    col.kind = KindOf(type);
    switch (col.kind) {
      case Kind::kFloat: col.bound = true, col.bytes = sizeof(float); break;
      case Kind::kDouble: col.bound = true, col.bytes = sizeof(double); break;
      case Kind::kBinary:
        col.bound = size > 0 && size <= kMaxBoundBytes;
        col.bytes = col.bound ? size : 0;
        break;
      case Kind::kText:
        // A character counts one or two UTF-16 units, or up to four bytes;
        // one more for the terminator that the driver writes.
        if (utf8_) {
          col.bound = size > 0 && size <= kMaxBoundBytes / kMaxUtf8Bytes;
          col.bytes = col.bound ? std::max<SQLULEN>(kMaxUtf8Bytes * size, kMinTextUnits) + kByte : 0;
        } else {
          col.bound = size > 0 && size <= kMaxBoundUnits / 2;
          col.bytes = col.bound ? (std::max<SQLULEN>(2 * size, kMinTextUnits) + 1) * kUnit : 0;
        }
        break;
    }
  }
}

void Recordset::PutLong(SQLHSTMT stmt, SQLUSMALLINT column, Kind kind) {
  const bool text = kind == Kind::kText;
  const SQLSMALLINT ctype = text ? TextType() : SQL_C_BINARY;
  const std::size_t room = text && !utf8_ ? kPieceUnits * kUnit : kPieceBytes;
  // What one full piece holds: a text piece ends with the driver's terminator.
  const std::size_t full = text ? room - TerminatorBytes() : room;
  pieceBytes_.resize(room);
  // A wide text gathers as units, the stored form made from them at once.
  const bool wide = text && !utf8_;
  longBytes_.clear();
  wide_.clear();
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt, column, ctype, pieceBytes_.data(), static_cast<SQLLEN>(room), &indicator);
    if (rc == SQL_NO_DATA) break;  // every piece was read
    Check(rc, SQL_HANDLE_STMT, stmt, texts_);
    if (indicator == SQL_NULL_DATA) {
      PutNull();
      return;
    }
    const bool more = indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > full;
    const std::size_t got = more ? full : static_cast<std::size_t>(indicator);
    if (wide) {
      const std::size_t at = wide_.size();
      wide_.resize(at + got / kUnit);
      std::memcpy(wide_.data() + at, pieceBytes_.data(), got / kUnit * kUnit);
    } else {
      longBytes_.insert(longBytes_.end(), pieceBytes_.begin(),
                        pieceBytes_.begin() + static_cast<std::ptrdiff_t>(got));
    }
    if (!more) break;
  }
  if (wide) PutWide();
  else if (text) PutText(longBytes_.data(), longBytes_.size());
  else
    platform::WriteBlobText(longBytes_.data(), longBytes_.size(),
                            Store().PutRoom(platform::BlobTextLength(longBytes_.size())));
  // A long value's room is not kept for the values after it.
  if (longBytes_.capacity() > kKeptLongBytes) longBytes_ = {};
  if (wide_.capacity() * kUnit > kKeptLongBytes) wide_ = {};
}

bool Recordset::Fetch(SQLHSTMT stmt, SQLUINTEGER gd, std::size_t rowLimit, const platform::NoticeTarget& notices) {
  // Lay out one row of the buffer: each bound column's value, then its
  // indicator, every piece aligned for the widest of them.
  constexpr std::size_t kAlign = alignof(SQLLEN) > alignof(double) ? alignof(SQLLEN) : alignof(double);
  std::size_t rowBytes = 0;
  bool anyLong = false, anyVariable = false;
  for (Column& c : columns_) {
    if (!c.bound) {
      anyLong = true;
      continue;
    }
    if (c.kind == Kind::kText || c.kind == Kind::kBinary) anyVariable = true;
    c.offset = rowBytes;
    rowBytes = AlignUp(rowBytes + c.bytes, kAlign);
    c.indicator = rowBytes;
    rowBytes += sizeof(SQLLEN);
  }
  rowBytes = std::max(AlignUp(rowBytes, kAlign), kAlign);

  // A cell read by SQLGetData, and a bound cell that turns out longer than
  // its column's size, need the row positioned within the block; drivers
  // that cannot do that (no SQL_GD_BLOCK) fetch one row at a time.
  const bool canFix = (gd & SQL_GD_BOUND) && (gd & SQL_GD_ANY_COLUMN) && (gd & SQL_GD_ANY_ORDER);
  SQLULEN blockRows = std::clamp<SQLULEN>(kBlockBytes / rowBytes, 1, kMaxBlockRows);
  if (!(gd & SQL_GD_BLOCK) && (anyLong || anyVariable)) blockRows = 1;
  if (blockRows > 1 &&
      !SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(blockRows)), 0)))
    blockRows = 1;
  if (blockRows > 1) {
    // The driver may have taken fewer rows than asked.
    SQLULEN taken = 0;
    if (SQL_SUCCEEDED(SQLGetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &taken, sizeof taken, nullptr)) && taken >= 1)
      blockRows = std::min(blockRows, taken);
  }

  std::unique_ptr<SQLLEN[]> buffer(new SQLLEN[rowBytes * blockRows / sizeof(SQLLEN)]());
  char* base = reinterpret_cast<char*>(buffer.get());
  std::vector<SQLUSMALLINT> status(blockRows, SQL_ROW_NOROW);
  SQLULEN fetched = 0;
  Check(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_BIND_TYPE,
                        reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(rowBytes)), 0),
        SQL_HANDLE_STMT, stmt, texts_);
  Check(SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt, texts_);
  Check(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), SQL_HANDLE_STMT, stmt, texts_);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    if (!c.bound) continue;
    const SQLSMALLINT ctype = c.kind == Kind::kText     ? TextType()
                              : c.kind == Kind::kBinary ? SQL_C_BINARY
                              : c.kind == Kind::kFloat  ? SQL_C_FLOAT
                                                        : SQL_C_DOUBLE;
    Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), ctype, base + c.offset, static_cast<SQLLEN>(c.bytes),
                     reinterpret_cast<SQLLEN*>(base + c.indicator)),
          SQL_HANDLE_STMT, stmt, texts_);
  }

  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt, texts_);
    if (rc == SQL_SUCCESS_WITH_INFO) TellNotices(notices, SQL_HANDLE_STMT, stmt, texts_);
    for (SQLULEN r = 0; r < fetched && r < blockRows; ++r) {
      if (status[r] == SQL_ROW_NOROW) continue;
      if (rowLimit != 0 && Rows() == rowLimit) return true;  // a record beyond the limit
      if (status[r] == SQL_ROW_ERROR) throw DiagnosticError(SQL_HANDLE_STMT, stmt, SQL_ERROR, texts_);
      const char* row = base + r * rowBytes;
      bool positioned = blockRows == 1;
      auto position = [&] {
        if (positioned) return;
        Check(SQLSetPos(stmt, static_cast<SQLSETPOSIROW>(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
              SQL_HANDLE_STMT, stmt, texts_);
        positioned = true;
      };
      Store().BeginRecord();
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        if (!c.bound) {
          position();
          PutLong(stmt, number, c.kind);
          continue;
        }
        SQLLEN indicator;
        std::memcpy(&indicator, row + c.indicator, sizeof indicator);
        if (indicator == SQL_NULL_DATA) {
          PutNull();
          continue;
        }
        const char* value = row + c.offset;
        const std::size_t room = c.kind == Kind::kText ? c.bytes - TerminatorBytes() : c.bytes;
        const bool cut = (c.kind == Kind::kText || c.kind == Kind::kBinary) &&
                         (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room);
        if (cut) {
          // Longer than the size its column was given: the whole value again.
          if (!canFix) RaiseOwn(kErrDriver, u"A value is longer than the size the driver gave for its column.");
          position();
          PutLong(stmt, number, c.kind);
          continue;
        }
        switch (c.kind) {
          case Kind::kText: PutText(value, static_cast<std::size_t>(indicator)); break;
          case Kind::kBinary:
            platform::WriteBlobText(
                reinterpret_cast<const unsigned char*>(value), static_cast<std::size_t>(indicator),
                Store().PutRoom(platform::BlobTextLength(static_cast<std::size_t>(indicator))));
            break;
          case Kind::kFloat: {
            float f;
            std::memcpy(&f, value, sizeof f);
            PutAscii(platform::FloatText(f));
            break;
          }
          case Kind::kDouble: {
            double d;
            std::memcpy(&d, value, sizeof d);
            PutAscii(platform::RealText(d));
            break;
          }
        }
      }
      Store().EndRecord();
      if (Rows() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseOwn(kErrArguments, u"The result has too many records.");
    }
  }
  return false;
}

void Recordset::Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
                     std::int32_t lockType, std::int32_t options) {
  (void)cursorType, (void)lockType, (void)options;  // the whole result is read either way
  if (IsOpen()) RaiseOwn(kErrArguments, u"The recordset is already open.");
  if (connection == nullptr) RaiseOwn(kErrConnection, u"No connection was given.");
  auto* conn = dynamic_cast<odbc::Connection*>(connection.get());
  if (conn == nullptr) RaiseOwn(kErrArguments, u"The connection is not an ODBC connection.");
  if (!conn->IsOpen()) RaiseOwn(kErrConnection, u"The connection is closed.");

  texts_ = conn->TextsOf();
  utf8_ = conn->ReadsUtf8();
  const std::int32_t limit = conn->GetReadOptions().rowLimit;
  conn->NoteResultCut(false);
  // PostgreSQL, whose driver reads a whole result before the first
  // record: with a cut, the server stops the query there (its own LIMIT);
  // without one, the query is read through a cursor a block at a time. A
  // text that reads neither as a subquery nor as a cursor's query (not a
  // query, say) runs as it is, which tells what is wrong in its own words.
  const std::optional<std::string> limited =
      limit > 0 && conn->IsPostgres()
          ? platform::LimitedQuery(rt::ToUtf8(source), static_cast<std::size_t>(limit) + 1)
          : std::nullopt;
  try {
    if (limited) {
      Read(*conn, rt::FromUtf8(*limited));
      return;
    }
    if (limit <= 0 && conn->ReadsThroughCursor()) {
      ReadThroughCursor(*conn, source);
      return;
    }
  } catch (const Error& e) {
    if (e.SqlState() != kStateSyntaxError) throw;
  }
  Read(*conn, source);
}

void Recordset::ReadThroughCursor(Connection& conn, const rt::Text& sql) {
  ReadTransaction transaction(conn);  // the cursor ends with it
  {
    PreparedQuery declare(conn, kPgDeclare + sql, conn.GetReadOptions().parameters);
    const Connection::Running running(conn, declare.Get());
    const SQLRETURN rc = declare.Execute();
    Check(rc, SQL_HANDLE_STMT, declare.Get(), texts_);
    if (rc == SQL_SUCCESS_WITH_INFO) TellNotices(conn, SQL_HANDLE_STMT, declare.Get(), texts_);
  }
  const rt::Text fetchBlock = rt::FromUtf8(kPgFetchForward + std::to_string(kPgBlockRows) + kPgFromCursor);
  bool opened = false;  // the result's fields are known
  // One statement a block, so that the driver keeps nothing of the last
  // one's buffers; true for a full block, after which more may follow.
  auto readBlock = [&] {
    PreparedQuery fetch(conn, fetchBlock, {});
    const Connection::Running running(conn, fetch.Get());
    const SQLRETURN rc = fetch.Execute();
    Check(rc, SQL_HANDLE_STMT, fetch.Get(), texts_);
    if (rc == SQL_SUCCESS_WITH_INFO) TellNotices(conn, SQL_HANDLE_STMT, fetch.Get(), texts_);
    Describe(fetch.Get(), fetch.ColumnCount());
    if (!opened) NewResult(ColumnNames()), opened = true;
    const std::size_t before = Rows();
    (void)Fetch(fetch.Get(), conn.GetDataExtensions(), 0, conn);
    (void)SQLCloseCursor(fetch.Get());
    return Rows() - before == kPgBlockRows;
  };
  try {
    while (readBlock()) {
    }
  } catch (...) {
    // The query's own failure, before its first rows, fails the open.
    if (!opened) throw;
    // The query was accepted; its rows could not all be read. Nothing of
    // them is kept, and every call that reads records raises this.
    FailReading(std::current_exception());
  }
  Opened();
}

void Recordset::Read(Connection& conn, const rt::Text& sql) {
  const Connection::ReadOptions& read = conn.GetReadOptions();
  const std::int32_t limit = read.rowLimit;
  // Declared in this order, they end the other way round: the statement is
  // freed before its transaction is rolled back.
  ReadTransaction transaction(conn);
  PreparedQuery query(conn, sql, read.parameters);
  SQLHSTMT stmt = query.Get();
  Connection::Running running(conn, stmt);  // ends before the statement is freed
  const SQLSMALLINT count = query.ColumnCount();
  if (count <= 0) {
    // A statement that gives no rows does not run on a read-only
    // connection; elsewhere it runs and the recordset stays closed.
    if (conn.IsReadOnly())
      RaiseOwn(kErrArguments,
               u"The query gives no rows: a read-only connection runs only a statement that reads (a SELECT).");
    const SQLRETURN rc = query.Execute();
    if (rc != SQL_NO_DATA) Check(rc, SQL_HANDLE_STMT, stmt, texts_);
    if (rc == SQL_SUCCESS_WITH_INFO) TellNotices(conn, SQL_HANDLE_STMT, stmt, texts_);
    return;
  }
  if (limit > 0)
    // One record more than the limit tells whether any were left; a driver
    // that takes this reads no further.
    (void)SQLSetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS,
                          reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(limit) + 1), 0);
  const SQLRETURN rc = query.Execute();
  if (rc == SQL_NO_DATA) return;  // a command that touched nothing: no result set
  Check(rc, SQL_HANDLE_STMT, stmt, texts_);
  if (rc == SQL_SUCCESS_WITH_INFO) TellNotices(conn, SQL_HANDLE_STMT, stmt, texts_);

  Describe(stmt, count);
  NewResult(ColumnNames());
  try {
    conn.NoteResultCut(Fetch(stmt, conn.GetDataExtensions(), static_cast<std::size_t>(std::max(limit, 0)), conn));
    // Whatever the server still has of the result is dropped now, before
    // the rollback: the rows past the limit are never read.
    (void)SQLCloseCursor(stmt);
  } catch (...) {
    // The query was accepted; its rows could not all be read. Nothing of
    // them is kept, and every call that reads records raises this.
    FailReading(std::current_exception());
  }
  Opened();
}

}  // namespace

// -------------------------------------------------------------- connection

std::shared_ptr<Connection> Connection::Open(const std::string& connectionString, const ConnectOptions& options) {
  std::shared_ptr<Connection> c(new Connection());
  c->Connect(connectionString, options);
  return c;
}

std::shared_ptr<Connection> Connection::OpenDsn(const std::string& dsn, const ConnectOptions& options) {
  return Open(DsnConnectionString(dsn), options);
}

namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
  auto lower = [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char x, char y) { return lower(x) == lower(y); }) != text.end();
}

bool SameNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && ContainsNoCase(a, b); }

// Whether the connection string names the PostgreSQL driver itself (a data
// source name tells nothing until connected).
bool NamesPgDriver(const std::string& connectionString) {
  for (const Attribute& a : ParseConnectionString(connectionString))
    if (SameNoCase(a.key, "Driver") &&
        (ContainsNoCase(a.value, kPostgres) || ContainsNoCase(a.value, kPgDriverFile)))
      return true;
  return false;
}

bool SetsKey(const std::vector<Attribute>& given, const DriverSetting& setting) {
  return std::any_of(given.begin(), given.end(), [&](const Attribute& a) {
    return SameNoCase(a.key, setting.key) || SameNoCase(a.key, setting.abbreviation);
  });
}

// The connection string with the PostgreSQL driver's settings for server
// parameters added, each unless it sets that itself (a setting in the
// connection string outweighs the data source's).
std::string WithServerParameters(const std::string& connectionString) {
  const std::vector<Attribute> given = ParseConnectionString(connectionString);
  std::string out = connectionString;
  for (const DriverSetting& setting : kPgServerParameters) {
    if (SetsKey(given, setting)) continue;
    if (!out.empty() && out.back() != ';') out += ';';
    out.append(setting.key).append("=").append(setting.value);
  }
  return out;
}

std::string InfoText(SQLHDBC dbc, SQLUSMALLINT what) {
  char16_t text[kDriverNameChars] = {};
  SQLSMALLINT bytes = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, text, sizeof text, &bytes)) || bytes <= 0) return {};
  const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(bytes) / kUnit, kDriverNameChars - 1);
  return rt::ToUtf8(rt::Text(text, units));
}

}  // namespace

void Connection::Connect(const std::string& connectionString, const ConnectOptions& options) {
  SetNoticeSink(options.notices);
  if (!SQL_SUCCEEDED(handles_->env.Allocate(SQL_NULL_HANDLE)))
    RaiseOwn(kErrDriver, u"The ODBC driver manager could not be started.");
  Check(SQLSetEnvAttr(handles_->env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, handles_->env.Get());
  const bool pgNamed = NamesPgDriver(connectionString);
  const std::string serverParameters = WithServerParameters(connectionString);
  DriverConnect(pgNamed ? serverParameters : connectionString, options);
  driverName_ = InfoText(handles_->dbc.Get(), SQL_DRIVER_NAME);
  if (!pgNamed && serverParameters != connectionString && driverName_.rfind(kPgDriverFile, 0) == 0) {
    // The PostgreSQL driver behind a data source name: once more, with the
    // values sent as parameters.
    SQLDisconnect(handles_->dbc.Get());
    connected_ = false;
    DriverConnect(serverParameters, options);
  }
  dbmsName_ = InfoText(handles_->dbc.Get(), SQL_DBMS_NAME);
  texts_ = ProbeTexts();
  if (!SQL_SUCCEEDED(SQLGetInfoW(handles_->dbc.Get(), SQL_GETDATA_EXTENSIONS, &getDataExtensions_,
                                 sizeof getDataExtensions_, nullptr)))
    getDataExtensions_ = 0;
  if (options.readOnly) MakeReadOnly();
  // A cursor lives in a transaction; and one of the driver's own, asked
  // for in the connection string, reads in blocks already.
  readsThroughCursor_ =
      IsPostgres() && rollsBack_ && !SetsKey(ParseConnectionString(connectionString), kPgNoDriversCursor);
  if (IsPostgres() && !options.allowServerRoles) RefuseServerRole();
  valuesUtf8_ = ProbeUtf8Values();
}

bool Connection::IsPostgres() const { return dbmsName_ == kPostgres; }

void Connection::DriverConnect(const std::string& connectionString, const ConnectOptions& options) {
  Check(handles_->dbc.Allocate(handles_->env.Get()), SQL_HANDLE_ENV, handles_->env.Get());
  if (options.loginTimeoutSeconds > 0)
    // A driver without a login timeout connects as it always does.
    (void)SQLSetConnectAttrW(
        handles_->dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(options.loginTimeoutSeconds)), 0);

  const std::vector<std::string> secrets = SecretsOf(connectionString);
  rt::Text wide = rt::FromUtf8(connectionString);
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max()))
    RaiseOwn(kErrArguments, u"The connection string is too long.");
  if (wide.find(u'\0') != rt::Text::npos)
    RaiseOwn(kErrArguments, u"The connection string holds a null character.");
  SQLRETURN rc = SQLDriverConnectW(handles_->dbc.Get(), nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS,
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  std::fill(wide.begin(), wide.end(), u'\0');  // the password lives no longer than needed
  Check(rc, SQL_HANDLE_DBC, handles_->dbc.Get(), Texts::kWide, secrets);
  connected_ = true;
}

void Connection::MakeReadOnly() {
  // Every statement in a transaction of its own, rolled back at its end.
  SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
  rollsBack_ = SQL_SUCCEEDED(SQLSetConnectAttrW(handles_->dbc.Get(), SQL_ATTR_AUTOCOMMIT,
                                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)) &&
               SQL_SUCCEEDED(SQLGetConnectAttrW(handles_->dbc.Get(), SQL_ATTR_AUTOCOMMIT, &autocommit,
                                                sizeof autocommit, nullptr)) &&
               autocommit == SQL_AUTOCOMMIT_OFF;
  if (dbmsName_ == kPostgres) {
    // Its driver ignores the access mode, and a session setting is one
    // statement away from undone: each transaction made read-only itself.
    guard_ = kPgReadOnlyTransaction;
    try {
      ReadTransaction probe(*this);
      readOnly_ = rollsBack_;
    } catch (const rt::Error&) {
      readOnly_ = false;
    }
    return;
  }
  (void)SQLSetConnectAttrW(handles_->dbc.Get(), SQL_ATTR_ACCESS_MODE,
                           reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  SQLUINTEGER mode = SQL_MODE_READ_WRITE;
  readOnly_ =
      SQL_SUCCEEDED(SQLGetConnectAttrW(handles_->dbc.Get(), SQL_ATTR_ACCESS_MODE, &mode, sizeof mode, nullptr)) &&
      mode == SQL_MODE_READ_ONLY;
  // Drivers that ignore the access mode (SQLite's among them): the session
  // statement that the data source takes, run again in every transaction.
  for (const char16_t* sql : kReadOnlySessionStatements) {
    if (readOnly_) break;
    if (Execute(sql)) guard_ = sql, readOnly_ = true;
  }
}

void Connection::RefuseServerRole() {
  ReadTransaction transaction(*this);
  PreparedQuery query(*this, rt::FromUtf8(platform::kPgOutsidePowersQuery), {});
  Check(query.Execute(), SQL_HANDLE_STMT, query.Get(), texts_);
  Check(SQLFetch(query.Get()), SQL_HANDLE_STMT, query.Get(), texts_);
  constexpr std::size_t kPowersChars = 256;  // room for the names of every power
  char16_t powers[kPowersChars] = {};
  SQLLEN bytes = 0;
  Check(SQLGetData(query.Get(), 1, SQL_C_WCHAR, powers, sizeof powers, &bytes), SQL_HANDLE_STMT, query.Get(),
        texts_);
  if (bytes <= 0) return;  // none
  const std::string named = rt::ToUtf8(
      rt::Text(powers, std::min<std::size_t>(static_cast<std::size_t>(bytes) / kUnit, kPowersChars - 1)));
  throw Error(kErrServerRole, rt::FromUtf8(platform::OutsidePowersRefusal(named)), "");
}

bool Connection::ProbeUtf8Values() {
  // The same known text read both ways: narrow texts are used where they
  // arrive as its exact UTF-8.
  constexpr char16_t kProbe[] = u"\u00E9\u4E2D\U0001F600";
  constexpr SQLLEN kRoom = 64;
  try {
    ReadTransaction transaction(*this);
    PreparedQuery query(*this, rt::Text(u"SELECT '") + kProbe + u"', '" + kProbe + u"'", {});
    if (!SQL_SUCCEEDED(query.Execute()) || !SQL_SUCCEEDED(SQLFetch(query.Get()))) return false;
    char narrow[kRoom] = {};
    char16_t wide[kRoom] = {};
    SQLLEN narrowBytes = 0, wideBytes = 0;
    if (!SQL_SUCCEEDED(SQLGetData(query.Get(), 1, SQL_C_CHAR, narrow, sizeof narrow, &narrowBytes)) ||
        !SQL_SUCCEEDED(SQLGetData(query.Get(), 2, SQL_C_WCHAR, wide, sizeof wide, &wideBytes)))
      return false;
    const rt::Text probe = kProbe;
    return narrowBytes >= 0 && narrowBytes < kRoom && wideBytes >= 0 &&
           wideBytes < kRoom * static_cast<SQLLEN>(kUnit) &&
           std::string_view(narrow, static_cast<std::size_t>(narrowBytes)) == rt::ToUtf8(probe) &&
           rt::Text(wide, static_cast<std::size_t>(wideBytes) / kUnit) == probe;
  } catch (const rt::Error&) {
    return false;  // cannot tell: UTF-16, as the standard way
  }
}

Texts Connection::ProbeTexts() {
  // A driver without wide functions gets them translated by the driver
  // manager through Latin-1, which loses this text on its way there and
  // back; a driver with them hands it back as it was.
  constexpr char16_t kProbe[] = u"SELECT '\u00E9\u4E2D\U0001F600'";
  constexpr SQLINTEGER kProbeRoom = 64;
  char16_t back[kProbeRoom] = {};
  SQLINTEGER length = 0;
  rt::Text probe = kProbe;
  SQLRETURN rc = SQLNativeSqlW(handles_->dbc.Get(), reinterpret_cast<SQLWCHAR*>(probe.data()), SQL_NTS,
                               reinterpret_cast<SQLWCHAR*>(back), kProbeRoom, &length);
  if (!SQL_SUCCEEDED(rc)) return Texts::kWide;  // cannot tell: the standard way
  return rt::Text(back, static_cast<std::size_t>(std::clamp<SQLINTEGER>(length, 0, kProbeRoom - 1))) == probe
             ? Texts::kWide
             : Texts::kUtf8;
}

std::vector<rt::Text> Connection::ResultColumns(const rt::Text& sql) {
  if (!connected_) RaiseOwn(kErrConnection, u"The connection is closed.");
  ReadTransaction transaction(*this);
  PreparedQuery query(*this, sql, GetReadOptions().parameters);
  Running running(*this, query.Get());
  const SQLSMALLINT count = query.ColumnCount();
  std::vector<rt::Text> names;
  for (SQLSMALLINT i = 1; i <= count; ++i)
    names.push_back(DescribeColumn(query.Get(), static_cast<SQLUSMALLINT>(i), texts_).name);
  return names;
}

bool Connection::Execute(const char16_t* sql) {
  ReadTransaction transaction(*this);
  StmtHandle stmt;
  if (!SQL_SUCCEEDED(stmt.Allocate(handles_->dbc.Get()))) return false;
  rt::Text text = sql;
  return SQL_SUCCEEDED(SQLExecDirectW(stmt.Get(), reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS));
}

Connection::Connection() : handles_(std::make_unique<Handles>()) {}

Connection::~Connection() { Close(); }

RawHandle Connection::Handle() const { return handles_->dbc.Get(); }

void Connection::Close() {
  if (connected_) {
    SQLDisconnect(handles_->dbc.Get());
    connected_ = false;
  }
  handles_->dbc.Reset();
  handles_->env.Reset();
}

void Connection::Cancel() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (running_ != nullptr) (void)SQLCancel(running_);
  else cancelPending_ = true;
}

void Connection::ClearCancel() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  cancelPending_ = false;
}

Connection::Running::Running(Connection& c, RawHandle stmt) : c_(c) {
  std::lock_guard<std::mutex> lock(c_.runningMutex_);
  if (c_.cancelPending_) {
    c_.cancelPending_ = false;
    throw Error(kErrDriver, u"HY008: The statement was cancelled before it ran.", kStateCancelled);
  }
  c_.running_ = stmt;
}

Connection::Running::~Running() {
  std::lock_guard<std::mutex> lock(c_.runningMutex_);
  c_.running_ = nullptr;
}

std::unique_ptr<host::Recordset> DataAccess::CreateRecordset() { return std::make_unique<Recordset>(); }

}  // namespace odbc
