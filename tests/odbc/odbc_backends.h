// The two data sources every ODBC case runs on: the PostgreSQL test server,
// and a SQLite database file through the SQLite ODBC driver, both with the
// same tables (items, empty_items, big), and for SQLite values of every
// storage class in declared columns (typed).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/odbc/odbc_data.h"
#include "platform/sqlite/sqlite_data.h"
#include "tests/fixture.h"
#include "testenv/odbc_test_env.h"

namespace pik_test {

enum class Backend { kPostgres, kSqlite };

inline std::string BackendName(Backend b) { return b == Backend::kPostgres ? "Postgres" : "SqliteOdbc"; }

// A SQLite file with the tables of tests/odbc/pg_data.sql, made once per
// process with the direct binding and removed at exit.
inline const std::string& SqliteTestFile() {
  struct File {
    std::string path;
    File() {
      path = (std::filesystem::temp_directory_path() / ("pik-odbc-test-" + std::to_string(getpid()) + ".db"))
                 .string();
      std::filesystem::remove(path);
      auto db = sqlite::Connection::OpenFile(path, false);
      db->Execute(
          "CREATE TABLE items (code varchar(10), name varchar(40), grp varchar(20), price real);"
          "INSERT INTO items VALUES ('A1', 'Apple', 'fruit', 0.5), ('B2', '  Banana split  ', NULL, 2.25),"
          "  ('C3', 'Cherry', 'fruit', 3);"
          "CREATE TABLE empty_items (code varchar(10), name varchar(40));"
          "CREATE TABLE big (n integer PRIMARY KEY, c0 varchar(12), c1 varchar(12));"
          "BEGIN;"
          "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 32768)"
          "  INSERT INTO big SELECT i, 'a' || i, 'b' || i FROM s;"
          "COMMIT;"
          "CREATE TABLE typed (k integer, i integer, r real, t text, b blob);"
          "INSERT INTO typed VALUES (1, 42, 0.1, '  padded  ', X'0A1BFF'), (2, -7, 1e20, '', X''),"
          "  (3, 9223372036854775807, 1.0 / 3, 'Gr\u00FC\u00DFe \U0001F600', NULL), (4, NULL, 3.0, NULL, NULL),"
          "  (5, NULL, 2.25, NULL, NULL);");
    }
    ~File() { std::filesystem::remove(path); }
  };
  static File file;
  return file.path;
}

// The connection string of a backend; nullopt when it is not available
// (no server). `streaming` asks the driver to read the rows as they are
// fetched instead of all of them while the query runs, so that a failure
// on a later row arrives after the query was accepted.
inline std::optional<std::string> BackendConnectionString(Backend b, bool streaming = false) {
  if (b == Backend::kSqlite) return SqliteConnectionString(SqliteTestFile(), streaming ? "StepAPI=1" : "");
  auto server = TestServer();
  if (!server) return std::nullopt;
  return PgConnectionString(*server, streaming ? "UseDeclareFetch=1;Fetch=100" : "");
}

// In a fixture's SetUp: the connection, or a failure for a backend that is
// not there (a skip when the developer opted out, PIK_PG_SKIP=1).
#define PIK_CONNECT_OR_SKIP(backend, streaming, out)                        \
  do {                                                                      \
    auto cs_ = ::pik_test::BackendConnectionString((backend), (streaming)); \
    if (!cs_) {                                                             \
      if (::pik_test::ServerRequired()) FAIL() << ::pik_test::kNoServer;    \
      GTEST_SKIP() << ::pik_test::kServerSkipped;                           \
    }                                                                       \
    (out) = ::odbc::Connection::Open(*cs_);                                 \
  } while (0)

}  // namespace pik_test
