#include "platform/sqlite/sqlite_data.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

#include "platform/common/stored_field.h"
#include "platform/common/value_text.h"

namespace sqlite {

namespace {

[[noreturn]] void RaiseSqlite(sqlite3* db, int rc) {
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw rt::Error(rc, rt::FromUtf8(msg != nullptr ? msg : sqlite3_errstr(rc)));
}

[[noreturn]] void RaiseOwn(std::int32_t number, const char16_t* text) { throw rt::Error(number, text); }

}  // namespace

// -------------------------------------------------------------- connection

void Connection::CloseDatabase::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
void FinalizeStatement::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

std::shared_ptr<Connection> Connection::OpenFile(const std::string& path, bool readOnly) {
  // A connection lives on its application's user-interface thread, so the
  // per-call locking of a connection shared between threads is not needed.
  int flags =
      (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_NOMUTEX;
  // SQLite hands out a handle even when the open fails: it is owned from the
  // moment it exists.
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  DatabaseHandle db(raw);
  if (rc != SQLITE_OK) RaiseSqlite(db.get(), rc);
  sqlite3_extended_result_codes(db.get(), 0);
  try {
    return std::shared_ptr<Connection>(new Connection(std::move(db)));
  } catch (const std::bad_alloc&) {
    throw rt::OutOfMemoryError();
  }
}

std::shared_ptr<Connection> Connection::OpenMemory() { return OpenFile(":memory:", false); }

Connection::~Connection() = default;

void Connection::Close() { db_.reset(); }

void Connection::Execute(const std::string& sql) {
  if (db_ == nullptr) RaiseOwn(kErrConnection, u"The connection is closed.");
  char* err = nullptr;
  int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    rt::Error e(rc, rt::FromUtf8(err != nullptr ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    throw e;
  }
}

// --------------------------------------------------------------- recordset

namespace {

class Recordset;

using Field = platform::StoredField<Recordset>;

// Blanks and comments only: what may follow the one statement of a command.
bool OnlyBlanksAndComments(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      const std::size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(i, 2) == "/*") {
      const std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;  // SQLite ends an open comment at the end
    } else {
      return false;
    }
  }
  return true;
}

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
    return static_cast<std::int32_t>(count_);
  }
  void MoveFirst() override {
    CheckOpen();
    // Behind a forward-only cursor the records already passed may be gone:
    // the query runs again, as a forward-only cursor does to start over.
    if (released_) Read();
    Seek(0);
  }
  void MoveNext() override {
    CheckOpen();
    if (current_ >= count_) RaiseOwn(kErrBofEof, u"There is no current record.");
    Seek(current_ + 1);
  }
  void Close() override {
    CheckOpen();
    open_ = false;
    names_.clear();
    fields_.clear();
    records_.reset();
    stmt_.reset();
    connection_.reset();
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

  // Every value is in hand once the recordset is open: the list shows the
  // records where they are.
  host::Record CurrentRecord() override {
    CheckOpen();
    if (current_ >= count_) RaiseOwn(kErrBofEof, u"There is no current record.");
    return {records_.get(), static_cast<std::int32_t>(current_)};
  }

  // Behind Field. Texts are kept as SQLite gives them and read in the
  // generalized form, so a lone surrogate a UTF-16 client stored comes back.
  const rt::Text& NameOf(int column) const { return names_[static_cast<std::size_t>(column)]; }
  const std::string_view* CellOf(int column) const {
    CheckOpen();
    if (current_ >= count_) RaiseOwn(kErrBofEof, u"There is no current record.");
    if (!decoded_) {
      // Decoded on the first read of a record: a list that shows the records
      // as they are never needs it.
      records_->ReadRecord(static_cast<std::int32_t>(current_), cells_);
      decoded_ = true;
    }
    const std::optional<std::string_view>& c = cells_[static_cast<std::size_t>(column)];
    return c ? &*c : nullptr;
  }

 private:
  void CheckOpen() const {
    if (!open_) RaiseOwn(kErrClosed, u"The recordset is closed: the command returned no result set.");
  }
  // Reads the records of the statement into the arena, from the start, at
  // most limit_ of them (0: all); true when it stopped there with more left.
  bool Read();
  void Seek(std::size_t row);

  bool open_ = false;
  bool forwardOnly_ = false;
  std::int32_t cursorLocation_ = 2;
  std::int32_t limit_ = 0;
  host::ConnectionRef connection_;  // kept while the statement lives
  StatementHandle stmt_;
  std::vector<rt::Text> names_;
  std::vector<Field> fields_;
  // Every record in a row store that a list can share. A forward-only
  // cursor gives back the records it has passed, unless a list shows them.
  std::shared_ptr<rt::RecordStore> records_;
  bool released_ = false;
  std::size_t count_ = 0;
  std::size_t current_ = 0;
  // The current record's cells, once read.
  mutable std::vector<std::optional<std::string_view>> cells_;
  mutable bool decoded_ = false;
};

void Recordset::Seek(std::size_t row) {
  current_ = row;
  if (forwardOnly_ && row > 0 && records_.use_count() == 1) {
    // What lies before the current record is never read again here, and no
    // list shows it.
    records_->ReleaseBefore(static_cast<std::int32_t>(std::min(row, count_)));
    released_ = true;
  }
  decoded_ = false;
}

bool Recordset::Read() {
  sqlite3_stmt* stmt = stmt_.get();
  sqlite3* db = sqlite3_db_handle(stmt);
  // A fresh store: a list may still show the one read before.
  const int columns = sqlite3_column_count(stmt);
  records_ = rt::RecordStore::Make(columns);
  rt::RecordStore& store = *records_;
  released_ = false;
  count_ = current_ = 0;
  int rc = sqlite3_reset(stmt);
  if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  std::string text;
  auto put = [&store](const char* data, std::size_t n) { store.PutBytes(std::string_view(data, n)); };
  bool cut = false;
  for (;;) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) RaiseSqlite(db, rc);
    if (limit_ > 0 && store.Count() == limit_) {
      cut = true;
      break;
    }
    store.BeginRecord();
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL: store.PutNull(); continue;
        case SQLITE_INTEGER: text = platform::IntegerText(sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: text = platform::RealText(sqlite3_column_double(stmt, i)); break;
        case SQLITE_BLOB: {
          // Made where it is kept: a long blob is held once beside SQLite's.
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
          const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
          if (p == nullptr && n != 0) RaiseSqlite(db, SQLITE_NOMEM);
          platform::WriteBlobText(p, n, store.PutRoom(platform::BlobTextLength(n)));
          continue;
        }
        default: {
          const unsigned char* p = sqlite3_column_text(stmt, i);
          if (p == nullptr && sqlite3_errcode(db) == SQLITE_NOMEM) RaiseSqlite(db, SQLITE_NOMEM);
          put(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
          continue;
        }
      }
      put(text.data(), text.size());
    }
    store.EndRecord();
  }
  // Reset, the statement holds no lock on the database while it waits for
  // a MoveFirst that may never come; its bound values stay.
  sqlite3_reset(stmt);
  count_ = static_cast<std::size_t>(store.Count());
  if (count_ > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    RaiseOwn(kErrArguments, u"The result has too many records.");
  return cut;
}

void Recordset::Open(const rt::Text& source, const host::ConnectionRef& connection, std::int32_t cursorType,
                     std::int32_t lockType, std::int32_t options) {
  (void)lockType, (void)options;  // the whole result is read either way
  if (open_) RaiseOwn(kErrArguments, u"The recordset is already open.");
  auto* conn = dynamic_cast<sqlite::Connection*>(connection.get());
  if (connection == nullptr) RaiseOwn(kErrConnection, u"No connection was given.");
  if (conn == nullptr) RaiseOwn(kErrArguments, u"The connection is not a SQLite connection.");
  if (!conn->IsOpen()) RaiseOwn(kErrConnection, u"The connection is closed.");
  sqlite3* db = conn->Handle();

  const std::string sql = rt::ToUtf8(source);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  StatementHandle stmt(raw);
  if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  // A provider refuses a command text without a statement, and this one
  // refuses one with more: the rest would be dropped without a word.
  if (stmt == nullptr) RaiseOwn(kErrArguments, u"The command text holds no statement.");
  const std::size_t used = tail != nullptr ? static_cast<std::size_t>(tail - sql.c_str()) : sql.size();
  if (!OnlyBlanksAndComments(std::string_view(sql).substr(used)))
    RaiseOwn(kErrArguments, u"The command text holds more than one statement.");
  const Connection::ReadOptions& read = conn->GetReadOptions();
  for (const auto& [name, value] : read.parameters) {
    const int index = sqlite3_bind_parameter_index(stmt.get(), name.c_str());
    if (index == 0) throw rt::Error(kErrArguments, rt::FromUtf8("The query has no parameter " + name + "."));
    rc = sqlite3_bind_text(stmt.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) RaiseSqlite(db, rc);
  }
  conn->NoteResultCut(false);

  const int columns = sqlite3_column_count(stmt.get());
  if (columns == 0) {
    // A command without a result set runs, and the recordset stays closed.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) RaiseSqlite(db, rc);
    return;
  }

  std::vector<rt::Text> names;
  for (int i = 0; i < columns; ++i) {
    const char* n = sqlite3_column_name(stmt.get(), i);
    if (n == nullptr) rt::Raise(rt::err::kOutOfMemory);  // SQLite had no room for the name
    names.push_back(rt::FromWtf8(n));
  }
  std::vector<Field> fields;
  fields.reserve(names.size());
  for (int i = 0; i < columns; ++i) fields.emplace_back(*this, i);
  std::vector<std::optional<std::string_view>> cells(names.size());

  stmt_ = std::move(stmt);
  connection_ = connection;
  forwardOnly_ = false;
  limit_ = read.rowLimit;
  try {
    conn->NoteResultCut(Read());
  } catch (...) {
    stmt_.reset();
    connection_.reset();
    records_.reset();
    throw;
  }
  names_ = std::move(names);
  fields_ = std::move(fields);
  cells_ = std::move(cells);
  forwardOnly_ = cursorType == host::kOpenForwardOnly;
  open_ = true;
  Seek(0);
}

}  // namespace

std::unique_ptr<host::Recordset> DataAccess::CreateRecordset() { return std::make_unique<Recordset>(); }

}  // namespace sqlite
