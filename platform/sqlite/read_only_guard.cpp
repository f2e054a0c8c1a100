#include "platform/sqlite/read_only_guard.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sqlite {

namespace {

// Pragmas that only read, which also serve as table-valued functions
// (pragma_table_info): a query may use them, as statements or as tables.
constexpr const char* kReadingPragmas[] = {
    "table_info",  "table_xinfo",      "table_list",      "index_list",    "index_info",
    "index_xinfo", "foreign_key_list", "collation_list",  "function_list", "module_list",
    "pragma_list", "database_list",    "compile_options", "data_version",
};
// Reads and writes the tokenizer pointers of the full-text engine: with a
// pointer of the caller's it runs code at any address.
constexpr char kTokenizerFunction[] = "fts3_tokenizer";
// Turned off on a guarded connection; refused by name, not by SQLite's
// bare "not authorized" when the query runs.
constexpr char kLoadExtensionFunction[] = "load_extension";
// The table-valued form of a pragma: pragma_user_version runs the pragma
// user_version when it is read.
constexpr std::string_view kPragmaTablePrefix = "pragma_";
// Where SQLite keeps the schema: it reports an internal write to it when it
// first makes an eponymous virtual table (json_each, pragma_table_info).
constexpr char kSchemaTable[] = "sqlite_master";

std::string Named(const char* what, const char* name) {
  return std::string(what) + (name != nullptr ? std::string(" ") + name : std::string());
}

bool IsReadingPragma(const char* name, const char* value) {
  if (name == nullptr) return false;
  const bool known = std::any_of(std::begin(kReadingPragmas), std::end(kReadingPragmas),
                                 [&](const char* p) { return sqlite3_stricmp(p, name) == 0; });
  // data_version takes no argument; the others name a table, an index or
  // nothing: none of them sets anything.
  return known && (value == nullptr || sqlite3_stricmp(name, "data_version") != 0);
}

// The pragma that a read of `table` runs, or empty: a table named after a
// pragma of SQLite's (a table of the database's own of that name is taken
// for it too, and refused unless the pragma only reads).
std::string_view PragmaOfTable(const ReadOnlyGuard& guard, const char* table) {
  if (table == nullptr) return {};
  const std::string_view name(table);
  if (!name.starts_with(kPragmaTablePrefix)) return {};
  const std::string_view pragma = name.substr(kPragmaTablePrefix.size());
  return guard.IsPragma(pragma) ? pragma : std::string_view();
}

int ReadOnlyAuthorizer(void* context, int action, const char* arg1, const char* arg2, const char*, const char*) {
  auto* guard = static_cast<ReadOnlyGuard*>(context);
  switch (action) {
    case SQLITE_READ: {
      const std::string_view pragma = PragmaOfTable(*guard, arg1);
      if (pragma.empty() || IsReadingPragma(std::string(pragma).c_str(), nullptr)) return SQLITE_OK;
      guard->NoteRefusal("would run the pragma " + std::string(pragma));
      return SQLITE_DENY;
    }
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
      if (arg2 != nullptr && sqlite3_stricmp(arg2, kTokenizerFunction) == 0) {
        guard->NoteRefusal("would call fts3_tokenizer, which is turned off");
        return SQLITE_DENY;
      }
      if (arg2 != nullptr && sqlite3_stricmp(arg2, kLoadExtensionFunction) == 0) {
        guard->NoteRefusal("would load an extension, which is refused");
        return SQLITE_DENY;
      }
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      if (IsReadingPragma(arg1, arg2)) return SQLITE_OK;
      guard->NoteRefusal(Named("would run the pragma", arg1));
      return SQLITE_DENY;
    case SQLITE_UPDATE:
      // Only SQLite's own making of an eponymous table; a statement that
      // writes the schema table is refused by SQLite and by the read-only
      // check after the prepare.
      if (arg1 != nullptr && std::strcmp(arg1, kSchemaTable) == 0) return SQLITE_OK;
      guard->NoteRefusal(Named("would write to the table", arg1));
      return SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
      if (arg1 != nullptr && std::strcmp(arg1, kSchemaTable) == 0) guard->NoteRefusal("would change the schema");
      else guard->NoteRefusal(Named("would write to the table", arg1));
      return SQLITE_DENY;
    case SQLITE_ATTACH:
    case SQLITE_DETACH: guard->NoteRefusal("would attach or detach a database"); return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT: guard->NoteRefusal("would begin or end a transaction"); return SQLITE_DENY;
    default: guard->NoteRefusal("would change the schema or the connection"); return SQLITE_DENY;
  }
}

[[noreturn]] void Refuse(const std::string& message) { throw rt::Error(kErrRefused, rt::FromUtf8(message)); }

[[noreturn]] void RaiseSqliteMessage(sqlite3* db, int rc) {
  const char* m = sqlite3_errmsg(db);
  throw rt::Error(rc, rt::FromUtf8(m != nullptr ? m : sqlite3_errstr(rc)));
}

// Whether what follows the first statement holds another one (anything but
// blanks, semicolons and comments).
bool HoldsAnotherStatement(sqlite3* db, const char* tail) {
  while (tail != nullptr && *tail != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &raw, &next);
    StatementHandle stmt(raw);
    if (rc != SQLITE_OK || stmt != nullptr) return true;
    if (next == tail) return false;
    tail = next;
  }
  return false;
}

}  // namespace

ReadOnlyGuard::ReadOnlyGuard(sqlite3* db) : db_(db) {
  // SQLite's own list, before the authorizer would refuse reading it.
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kPragmaListQuery, -1, &raw, nullptr) == SQLITE_OK) {
    StatementHandle list(raw);
    while (sqlite3_step(list.get()) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(list.get(), 0))
        pragmas_.emplace(reinterpret_cast<const char*>(name));
  }
  sqlite3_set_authorizer(db, ReadOnlyAuthorizer, this);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

ReadOnlyGuard::~ReadOnlyGuard() { sqlite3_set_authorizer(db_, nullptr, nullptr); }

std::vector<std::string> CheckReadQuery(ReadOnlyGuard& guard, const std::string& sql,
                                        const std::vector<std::pair<std::string, std::string>>& params) {
  sqlite3* db = guard.Db();
  guard.ResetRefusal();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  StatementHandle stmt(raw);
  if (rc != SQLITE_OK && !guard.Refusal().empty()) Refuse("the query " + guard.Refusal() + "; pik only reads");
  if (rc != SQLITE_OK) RaiseSqliteMessage(db, rc);
  if (stmt == nullptr) Refuse("the query is empty");
  if (HoldsAnotherStatement(db, tail)) Refuse("the query holds more than one statement; give one SELECT");
  // Also what the authorizer lets through, such as VACUUM, must not write.
  if (!sqlite3_stmt_readonly(stmt.get())) Refuse("the query would write to the database; pik only reads");
  const int columns = sqlite3_column_count(stmt.get());
  if (columns == 0) Refuse("the query returns no rows to pick from");

  const int count = sqlite3_bind_parameter_count(stmt.get());
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt.get(), i);
    if (name == nullptr || name[0] != ':')
      Refuse(std::string("the query's parameter ") + (name != nullptr ? name : "?") +
             " has no name; pik binds :NAME with --param NAME=VALUE");
    const auto given =
        std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name + 1; });
    if (given == params.end())
      Refuse(std::string("the query's parameter ") + name + " has no --param " + (name + 1));
  }
  for (const auto& p : params)
    if (sqlite3_bind_parameter_index(stmt.get(), (":" + p.first).c_str()) == 0)
      Refuse("--param " + p.first + ": the query has no :" + p.first);

  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) {
    const char* n = sqlite3_column_name(stmt.get(), i);
    names.emplace_back(n != nullptr ? n : "");
  }
  return names;
}

}  // namespace sqlite
