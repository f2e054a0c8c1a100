#include "platform/sqlite/sqlite_data.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/common/arena.h"

namespace sqlite {

namespace {

[[noreturn]] void RaiseSqlite(sqlite3* db, int rc) {
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw rt::Error(rc, rt::FromUtf8(msg != nullptr ? msg : sqlite3_errstr(rc)));
}

[[noreturn]] void RaiseOwn(std::int32_t number, const char16_t* text) { throw rt::Error(number, text); }

}  // namespace

// -------------------------------------------------------------- value texts

std::string IntegerText(long long v) { return std::to_string(v); }

std::string RealText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 64 bytes always hold the shortest form of a double
  return std::string(buf, end);
}

std::string BlobText(const unsigned char* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s = "X'";
  s.reserve(size * 2 + 3);
  for (std::size_t i = 0; i < size; ++i) {
    s.push_back(kHex[data[i] >> 4]);
    s.push_back(kHex[data[i] & 0xF]);
  }
  s.push_back('\'');
  return s;
}

// -------------------------------------------------------------- connection

std::shared_ptr<Connection> Connection::OpenFile(const std::string& path, bool readOnly) {
  sqlite3* db = nullptr;
  // A connection lives on its application's user-interface thread, so the
  // per-call locking of a connection shared between threads is not needed.
  int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) |
              SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    rt::Error e(rc, rt::FromUtf8(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close(db);
    throw e;
  }
  sqlite3_extended_result_codes(db, 0);
  return std::shared_ptr<Connection>(new Connection(db));
}

std::shared_ptr<Connection> Connection::OpenMemory() { return OpenFile(":memory:", false); }

Connection::~Connection() { Close(); }

void Connection::Close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Connection::Execute(const std::string& sql) {
  if (db_ == nullptr) RaiseOwn(kErrConnection, u"The connection is closed.");
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    rt::Error e(rc, rt::FromUtf8(err != nullptr ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    throw e;
  }
}

// --------------------------------------------------------------- recordset

namespace {

class Recordset;

class Field : public host::Field {
 public:
  Field(const Recordset& rs, int column) : rs_(rs), column_(column) {}
  rt::Text Name() const override;
  std::optional<rt::Text> Value() const override;
  bool ReadValue(rt::Text& out) const override;

 private:
  const Recordset& rs_;
  int column_;
};

class Recordset : public host::Recordset, public host::Fields {
 public:
  void SetCursorLocation(std::int32_t location) override {
    if (open_) RaiseOwn(kErrArguments, u"The cursor location cannot be changed while the recordset is open.");
    cursorLocation_ = location;
  }
  void Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
            std::int32_t lockType, std::int32_t options) override;
  host::Fields& GetFields() override {
    CheckOpen();
    return *this;
  }
  std::int32_t RecordCount() override {
    CheckOpen();
    return static_cast<std::int32_t>(rows_.size());
  }
  void MoveFirst() override {
    CheckOpen();
    Seek(0);
  }
  void MoveNext() override {
    CheckOpen();
    if (current_ >= rows_.size()) RaiseOwn(kErrBofEof, u"There is no current record.");
    Seek(current_ + 1);
  }
  void Close() override {
    CheckOpen();
    open_ = false;
    names_.clear();
    fields_.clear();
    arena_.Clear();
    rows_.clear();
  }

  // Fields
  std::int32_t Count() const override {
    CheckOpen();
    return static_cast<std::int32_t>(names_.size());
  }
  host::Field& Item(rt::Int16 index) override {
    CheckOpen();
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size())
      RaiseOwn(kErrNotFound, u"No field has that index in the result.");
    return fields_[static_cast<std::size_t>(index)];
  }

  // Behind Field.
  const rt::Text& NameOf(int column) const { return names_[static_cast<std::size_t>(column)]; }
  std::optional<rt::Text> ValueOf(int column) const {
    CheckOpen();
    if (current_ >= rows_.size()) RaiseOwn(kErrBofEof, u"There is no current record.");
    const Cell& c = cells_[static_cast<std::size_t>(column)];
    if (c.data == nullptr) return std::nullopt;
    return rt::FromUtf8(std::string_view(c.data, c.length));
  }
  bool ReadValueOf(int column, rt::Text& out) const {
    CheckOpen();
    if (current_ >= rows_.size()) RaiseOwn(kErrBofEof, u"There is no current record.");
    const Cell& c = cells_[static_cast<std::size_t>(column)];
    rt::AssignFromUtf8(out, std::string_view(c.data, c.data ? c.length : 0));
    return c.data != nullptr;
  }

 private:
  struct Cell {
    const char* data = nullptr;  // null for a null value
    std::size_t length = 0;
  };
  void CheckOpen() const {
    if (!open_) RaiseOwn(kErrClosed, u"The recordset is closed: the command returned no result set.");
  }
  void Seek(std::size_t row);
  // Reads the records, at most `limit` of them (0: all); true when it
  // stopped at the limit with more left.
  bool Fetch(sqlite3* db, sqlite3_stmt* stmt, std::int32_t limit);

  bool open_ = false;
  std::int32_t cursorLocation_ = 2;
  std::vector<rt::Text> names_;
  std::vector<Field> fields_;
  // Every record packed in chunked storage: per cell its length + 1 (0 for
  // a null) and its UTF-8 bytes. rows_ holds where each record starts.
  platform::Arena arena_;
  std::deque<platform::Arena::Pos> rows_;
  std::size_t current_ = 0;
  std::vector<Cell> cells_;  // the current record's cells
};

rt::Text Field::Name() const { return rs_.NameOf(column_); }
std::optional<rt::Text> Field::Value() const { return rs_.ValueOf(column_); }
bool Field::ReadValue(rt::Text& out) const { return rs_.ReadValueOf(column_, out); }

void Recordset::Seek(std::size_t row) {
  current_ = row;
  if (row >= rows_.size()) return;
  const char* p = arena_.Data(rows_[row]);
  for (Cell& c : cells_) {
    std::size_t tagged = platform::GetLength(p);
    c.data = tagged == 0 ? nullptr : p;
    c.length = tagged == 0 ? 0 : tagged - 1;
    p += c.length;
  }
}

bool Recordset::Fetch(sqlite3* db, sqlite3_stmt* stmt, std::int32_t limit) {
  const int columns = sqlite3_column_count(stmt);
  std::string text;
  auto put = [this](const char* data, std::size_t n) {
    platform::PutLength(arena_, n + 1);
    arena_.Append(data, n);
  };
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) RaiseSqlite(db, rc);
    if (limit > 0 && rows_.size() == static_cast<std::size_t>(limit)) return true;
    arena_.Start();
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
          platform::PutLength(arena_, 0);
          continue;
        case SQLITE_INTEGER:
          text = IntegerText(sqlite3_column_int64(stmt, i));
          break;
        case SQLITE_FLOAT:
          text = RealText(sqlite3_column_double(stmt, i));
          break;
        case SQLITE_BLOB: {
          const void* p = sqlite3_column_blob(stmt, i);
          text = BlobText(static_cast<const unsigned char*>(p),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
          break;
        }
        default: {
          const unsigned char* p = sqlite3_column_text(stmt, i);
          put(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
          continue;
        }
      }
      put(text.data(), text.size());
    }
    rows_.push_back(arena_.Open());
  }
}

void Recordset::Open(const rt::Text& source, const host::ConnectionRef& connection,
                     std::int32_t cursorType, std::int32_t lockType, std::int32_t options) {
  (void)cursorType, (void)lockType, (void)options;  // the whole result is read either way
  if (open_) RaiseOwn(kErrArguments, u"The recordset is already open.");
  auto* conn = dynamic_cast<sqlite::Connection*>(connection.get());
  if (connection == nullptr) RaiseOwn(kErrConnection, u"No connection was given.");
  if (conn == nullptr) RaiseOwn(kErrArguments, u"The connection is not a SQLite connection.");
  if (!conn->IsOpen()) RaiseOwn(kErrConnection, u"The connection is closed.");
  sqlite3* db = conn->Handle();

  const std::string sql = rt::ToUtf8(source);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  if (stmt == nullptr) return;  // an empty command: no result set, stays closed
  struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
  } finalize{stmt};
  const Connection::ReadOptions& read = conn->GetReadOptions();
  for (const auto& [name, value] : read.parameters) {
    const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
    if (index == 0) throw rt::Error(kErrArguments, rt::FromUtf8("The query has no parameter " + name + "."));
    rc = sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  }
  conn->NoteResultCut(false);

  const int columns = sqlite3_column_count(stmt);
  if (columns == 0) {
    // A command without a result set runs, and the recordset stays closed.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) RaiseSqlite(db, rc);
    return;
  }

  std::vector<rt::Text> names;
  for (int i = 0; i < columns; ++i) {
    const char* n = sqlite3_column_name(stmt, i);
    names.push_back(rt::FromUtf8(n != nullptr ? n : ""));
  }
  arena_.Clear();
  rows_.clear();
  conn->NoteResultCut(Fetch(db, stmt, read.rowLimit));
  if (rows_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    RaiseOwn(kErrArguments, u"The result has too many records.");

  names_ = std::move(names);
  fields_.clear();
  fields_.reserve(names_.size());
  for (int i = 0; i < columns; ++i) fields_.emplace_back(*this, i);
  cells_.assign(names_.size(), Cell{});
  open_ = true;
  Seek(0);
}

}  // namespace

std::unique_ptr<host::Recordset> DataAccess::CreateRecordset() { return std::make_unique<Recordset>(); }

}  // namespace sqlite
