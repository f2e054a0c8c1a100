#include "apps/pik/source.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include "apps/pik/delimited.h"
#include "apps/pik/input_table.h"
#include "apps/pik/odbc_source.h"
#include "apps/pik/pg_source.h"
#include "platform/common/value_text.h"
#include "platform/sqlite/read_only_guard.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/list_view.h"

namespace pik_app {

namespace {

void RegisterFunctions(sqlite3* db);

class SqliteSource : public Source {
 public:
  explicit SqliteSource(std::shared_ptr<sqlite::Connection> conn)
      : conn_(std::move(conn)), guard_(conn_->Handle()) {
    RegisterFunctions(conn_->Handle());
    sqlite3_progress_handler(conn_->Handle(), kStepsBetweenLooks, StopIfInterrupted, &interrupted_);
  }
  ~SqliteSource() override { sqlite3_progress_handler(conn_->Handle(), 0, nullptr, nullptr); }
  SqliteSource(const SqliteSource&) = delete;
  SqliteSource& operator=(const SqliteSource&) = delete;
  FilterDialect Filtering() const override { return FilterDialect::kSqlite; }
  // sqlite3_interrupt stops only what runs when it comes; the flag, looked
  // at by the progress handler, stops a statement that starts after it.
  void Interrupt() override {
    interrupted_ = true;
    sqlite3_interrupt(conn_->Handle());
  }
  void ClearInterrupt() override { interrupted_ = false; }
  host::ConnectionRef Connection() const override { return conn_; }
  host::DataAccess& Data() override { return data_; }
  QueryShape Check(const std::string& sql, const std::vector<Param>& params) override {
    std::vector<std::pair<std::string, std::string>> named;
    named.reserve(params.size());
    for (const Param& p : params) named.emplace_back(p.name, p.value);
    try {
      return QueryShape{sqlite::CheckReadQuery(guard_, sql, named)};
    } catch (const rt::Error& e) {
      throw Failure{rt::ToUtf8(e.Description())};
    }
  }
  void SetReading(std::int32_t rowLimit, const std::vector<Param>& params) override {
    sqlite::Connection::ReadOptions read;
    read.rowLimit = rowLimit;
    for (const Param& p : params) read.parameters.emplace_back(":" + p.name, p.value);
    conn_->SetReadOptions(std::move(read));
  }
  bool LastResultCut() const override { return conn_->LastResultCut(); }
  std::string InputLine(std::int64_t n) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(conn_->Handle(), kLineQuery, -1, &raw, nullptr) != SQLITE_OK)
      throw Failure{std::string("cannot read the chosen line: ") + sqlite3_errmsg(conn_->Handle())};
    sqlite::StatementHandle stmt(raw);
    if (sqlite3_bind_int64(stmt.get(), 1, n) != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_ROW)
      throw Failure{"cannot read the chosen line"};
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt.get(), 0));
    return std::string(bytes != nullptr ? bytes : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
  }

 private:
  // The line as stored: read as a blob, so that no byte is changed.
  static constexpr char kLineQuery[] = "SELECT CAST(line AS BLOB) FROM input WHERE rowid = ?";
  // Virtual machine steps between two looks at the flag: often enough
  // to stop within a millisecond, rare enough to cost nothing measurable.
  static constexpr int kStepsBetweenLooks = 1000;
  static int StopIfInterrupted(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }
  std::shared_ptr<sqlite::Connection> conn_;
  std::atomic<bool> interrupted_{false};
  sqlite::ReadOnlyGuard guard_;  // after conn_, so that it goes first
  sqlite::DataAccess data_;
};

// The value as the list shows it (sqlite_data.h); a null as the empty cell.
// A text is its own bytes, in place: the common row is searched without a
// copy.
std::string_view ShownValue(sqlite3_value* v, std::string& made) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return made = platform::IntegerText(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return made = platform::RealText(sqlite3_value_double(v));
    case SQLITE_BLOB:
      return made = platform::BlobText(static_cast<const unsigned char*>(sqlite3_value_blob(v)),
                                       static_cast<std::size_t>(sqlite3_value_bytes(v)));
    default: break;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return {text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// Every character of a number's text as the list shows it, folded.
constexpr char kNumberCharacters[] = "0123456789+-.enaif";

// pik_contains(word, value, ...): 1 when one of the values holds the
// folded word, 0 otherwise; a null value holds nothing.
void Contains(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  try {
    const auto* word = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view w(word != nullptr ? word : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    // A number is shown in digits, signs, '.', 'e', "NaN" and "Inf": a word
    // with any other character is not in it, and the number is not made
    // into its text at all.
    const bool numbersMayHold = w.find_first_not_of(kNumberCharacters) == std::string_view::npos;
    std::string made;
    for (int i = 1; i < argc; ++i) {
      const int type = sqlite3_value_type(argv[i]);
      if (type == SQLITE_NULL || ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && !numbersMayHold)) continue;
      if (terminal::FoldedHolds(ShownValue(argv[i], made), w)) {
        sqlite3_result_int(ctx, 1);
        return;
      }
    }
    sqlite3_result_int(ctx, 0);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

// pik_sort_key(value): the blob that orders as the list sorts the value.
void SortKey(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1) {
    sqlite3_result_null(ctx);
    return;
  }
  try {
    std::string made;
    const std::string key = terminal::SortKeyOf(ShownValue(argv[0], made));
    sqlite3_result_blob64(ctx, key.data(), key.size(), SQLITE_TRANSIENT);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

void RegisterFunctions(sqlite3* db) {
  constexpr int kContainsArguments = -1;  // the word, then any number of values
  constexpr int kSortKeyArguments = 1;
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  if (sqlite3_create_function_v2(db, kContainsFunction, kContainsArguments, kFlags, nullptr, Contains, nullptr,
                                 nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, kSortKeyFunction, kSortKeyArguments, kFlags, nullptr, SortKey, nullptr,
                                 nullptr, nullptr) != SQLITE_OK)
    throw Failure{std::string("cannot set up the filter: ") + sqlite3_errmsg(db)};
}

// At most this much of the file is kept in memory (a negative size is in
// KiB): a database that fits is read from the disk once.
constexpr char kPageCache[] = "PRAGMA cache_size = -65536";

// A database file, read-only. Only a regular file: SQLite would wait
// forever in the open of a FIFO, and read a device.
std::shared_ptr<sqlite::Connection> OpenDatabase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw Failure{"cannot open the database " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) throw Failure{"the database " + path + " is not a regular file"};
  try {
    std::shared_ptr<sqlite::Connection> conn = sqlite::Connection::OpenFile(path, true);
    // Searches past the cut read every row again: with the pages kept,
    // only the first reads the file. Only a matter of speed: a database
    // that cannot be read (locked, say) says so with the query's own error.
    try {
      conn->Execute(kPageCache);
    } catch (const rt::Error&) {
    }
    return conn;
  } catch (const rt::Error& e) {
    throw Failure{"cannot open the database " + path + ": " + rt::ToUtf8(e.Description())};
  }
}

}  // namespace

std::unique_ptr<Source> OpenSource(const Options& o, const std::string& sampleDb) {
  if (IsOdbcSource(o)) return OpenOdbcSource(o);
  if (IsPgSource(o)) return OpenPgSource(o);
  if (o.input != InputFormat::kNone) {
    const Dialect dialect = o.input == InputFormat::kTsv   ? Dialect::kTsv
                            : o.input == InputFormat::kCsv ? Dialect::kCsv
                                                           : Dialect::kLines;
    std::shared_ptr<sqlite::Connection> conn = sqlite::Connection::OpenMemory();
    LoadInputTable(*conn, o.inputPath, dialect, o.headerLine);
    return std::make_unique<SqliteSource>(std::move(conn));
  }
  return std::make_unique<SqliteSource>(OpenDatabase(o.demo ? sampleDb : *o.db));
}

}  // namespace pik_app
