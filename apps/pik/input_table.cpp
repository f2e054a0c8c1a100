/*
 * Loads parsed records into the SQLite table `input`, within one transaction that the constructor
 * opens and Finish commits. ReadDelimited pushes each record into Add, which may keep the first as
 * the header, has Grow create or widen the table, and then inserts the row. The width is learned
 * from the records as they come, so the insert statement is prepared again whenever the number of
 * columns changes. Finish has to be called after the last record, even when there were none.
 */
#include "apps/pik/input_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace pik_app {

namespace {

constexpr char kLinesColumn[] = "line";

// Quotes a name as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b". Header
// text can then hold blanks, keywords or punctuation without changing the statement.
std::string QuotedName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Folds A to Z only, as SQLite does when it compares column names; the bytes of other UTF-8
// letters stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

[[noreturn]] void LoadFailed(sqlite3* db) {
  throw Failure{std::string("cannot load the input: ") + sqlite3_errmsg(db)};
}

void Run(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err != nullptr ? err : sqlite3_errmsg(db);
    // The message was copied first because this releases it; sqlite3_free accepts null.
    sqlite3_free(err);
    throw Failure{"cannot load the input: " + message};
  }
}

}  // namespace

InputTable::InputTable(sqlite::Connection& conn, bool headerLine, std::string firstName)
    : db_(conn.Handle()), headerLine_(headerLine), firstName_(std::move(firstName)) {
  // One transaction around all the rows; otherwise SQLite would commit after every insert, which
  // is much slower.
  Run(db_, "BEGIN");
}

// Call it once for each column, in order, since it enters the name it returns in `taken_`; a
// second call for the same column would give a different name.
std::string InputTable::NameOf(std::size_t column) {
  std::string name;
  if (column < header_.size()) name = header_[column];
  if (name.find('\0') != std::string::npos) throw Failure{"input line 1: a column name holds a NUL byte"};
  if (name.empty()) name = column == 0 ? firstName_ : "c" + std::to_string(column + 1);
  std::string unique = name;
  // Tries suffixes until the name is free regardless of letter case: a header of a, A, a gives a,
  // A_2, a_3.
  for (int k = 2; taken_.count(Lower(unique)) > 0; ++k) unique = name + "_" + std::to_string(k);
  taken_.insert(Lower(unique));
  return unique;
}

void InputTable::Grow(std::size_t columns) {
  if (created_ && columns <= columns_) return;
  // SQLite numbers bound parameters with an int, so a larger count could not be bound.
  if (columns > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Failure{"the input has too many columns"};
  if (!created_) {
    std::string create = "CREATE TABLE input (";
    for (std::size_t i = 0; i < columns; ++i) create += (i ? ", " : "") + QuotedName(NameOf(i)) + " TEXT";
    Run(db_, create + ")");
    created_ = true;
  } else {
    // A longer record than any before: the earlier rows read null there.
    for (std::size_t i = columns_; i < columns; ++i)
      Run(db_, "ALTER TABLE input ADD COLUMN " + QuotedName(NameOf(i)) + " TEXT");
  }
  columns_ = columns;
  std::string insert = "INSERT INTO input VALUES (";
  for (std::size_t i = 0; i < columns; ++i) insert += i ? ", ?" : "?";
  // The old insert has too few placeholders for the widened table, as an INSERT without a column
  // list must give a value for each column.
  insert_.reset();
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &raw, nullptr);
  insert_.reset(raw);
  if (rc != SQLITE_OK) LoadFailed(db_);
}

void InputTable::Add(const std::vector<std::string_view>& fields, std::size_t line) {
  if (headerLine_ && !headerSeen_) {
    headerSeen_ = true;
    header_.assign(fields.begin(), fields.end());
    return;
  }
  // The header counts as well, so a record shorter than it does not narrow the table, and the 1
  // covers a record without fields. With a header of 3 names, a record of 5 fields makes 5
  // columns, and a later one of 2 gets three nulls.
  Grow(std::max({fields.size(), header_.size(), std::size_t{1}}));
  sqlite3_stmt* stmt = insert_.get();
  for (std::size_t i = 0; i < columns_; ++i) {
    const int at = static_cast<int>(i + 1);
    // SQLITE_STATIC makes SQLite read the field's bytes in place, which works because the row is
    // stepped before Add returns. Nulls are bound explicitly, since sqlite3_reset keeps old
    // bindings and a short record would otherwise repeat values of the one before.
    const int rc = i < fields.size() ? sqlite3_bind_text(stmt, at, fields[i].data(),
                                                         static_cast<int>(fields[i].size()), SQLITE_STATIC)
                                     : sqlite3_bind_null(stmt, at);
    if (rc == SQLITE_TOOBIG) throw Failure{"input line " + std::to_string(line) + ": a field is too long"};
    if (rc != SQLITE_OK) LoadFailed(db_);
  }
  if (sqlite3_step(stmt) != SQLITE_DONE) LoadFailed(db_);
  if (sqlite3_reset(stmt) != SQLITE_OK) LoadFailed(db_);
}

void InputTable::Finish() {
  // Creates the table when no row did, so a header line alone still gives its named columns; once
  // the table exists at this width, the call changes nothing.
  Grow(std::max(header_.size(), std::size_t{1}));
  insert_.reset();
  Run(db_, "COMMIT");
}

void LoadInputTable(sqlite::Connection& conn, const std::string& path, Dialect dialect, bool headerLine) {
  // Plain lines have no header, whatever the caller asks, so their first line is loaded as a row.
  InputTable table(conn, headerLine && dialect != Dialect::kLines,
                   dialect == Dialect::kLines ? kLinesColumn : "c1");
  ReadDelimited(path, dialect,
                [&](const std::vector<std::string_view>& fields, std::size_t line) { table.Add(fields, line); });
  table.Finish();
}

}  // namespace pik_app
