#include "apps/pik/input_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

#include "platform/sqlite/sqlite_data.h"

namespace pik_app {

namespace {

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

std::string QuotedName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> ColumnNames(const std::vector<Record>& records, bool headerLine, std::size_t columns) {
  std::vector<std::string> names;
  std::set<std::string> taken;  // SQLite compares names without letter case
  for (std::size_t i = 0; i < columns; ++i) {
    std::string name;
    if (headerLine && !records.empty() && i < records[0].size()) name = records[0][i];
    if (name.find('\0') != std::string::npos) throw Failure{"input line 1: a column name holds a NUL byte"};
    if (name.empty()) name = "c" + std::to_string(i + 1);
    std::string unique = name;
    for (int k = 2; taken.count(Lower(unique)) > 0; ++k) unique = name + "_" + std::to_string(k);
    taken.insert(Lower(unique));
    names.push_back(unique);
  }
  return names;
}

void Run(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err != nullptr ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw Failure{"cannot load the input: " + message};
  }
}

}  // namespace

void LoadInputTable(sqlite::Connection& conn, const std::vector<Record>& records, bool headerLine) {
  sqlite3* db = conn.Handle();
  std::size_t columns = 1;
  for (const Record& r : records) columns = std::max(columns, r.size());
  const std::vector<std::string> names = ColumnNames(records, headerLine, columns);

  std::string create = "CREATE TABLE input (", insert = "INSERT INTO input VALUES (";
  for (std::size_t i = 0; i < columns; ++i) {
    create += (i ? ", " : "") + QuotedName(names[i]) + " TEXT";
    insert += i ? ", ?" : "?";
  }
  Run(db, create + ")");
  Run(db, "BEGIN");
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
    throw Failure{std::string("cannot load the input: ") + sqlite3_errmsg(db)};
  Statement stmt(raw);
  for (std::size_t r = headerLine ? 1 : 0; r < records.size(); ++r) {
    const Record& record = records[r];
    for (std::size_t i = 0; i < columns; ++i) {
      const int at = static_cast<int>(i + 1);
      if (i < record.size() && record[i].size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Failure{"input record " + std::to_string(r + 1) + ": a field is too long"};
      if (i < record.size())
        sqlite3_bind_text(stmt.get(), at, record[i].data(), static_cast<int>(record[i].size()), SQLITE_STATIC);
      else
        sqlite3_bind_null(stmt.get(), at);
    }
    if (sqlite3_step(stmt.get()) != SQLITE_DONE)
      throw Failure{std::string("cannot load the input: ") + sqlite3_errmsg(db)};
    sqlite3_reset(stmt.get());
  }
  stmt.reset();
  Run(db, "COMMIT");
}

}  // namespace pik_app
