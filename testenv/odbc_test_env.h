// Where the ODBC tests find their data sources: the PostgreSQL test server
// that scripts/test.sh starts (tests/odbc/pg_server.sh writes what it
// exports), and SQLite databases reached through the SQLite ODBC driver.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/odbc/connection_string.h"

namespace pik_test {

// The PostgreSQL ODBC driver as the Debian package registers it.
inline constexpr char kPgDriver[] = "PostgreSQL Unicode";
inline constexpr char kSqliteDriver[] = "SQLite3";

struct PgServer {
  std::string host, port, database, user, password;
  std::string pid;  // the postmaster's, when known
  // A superuser that logs in the same way; empty when the server has none.
  std::string admin, adminPassword;
};

inline std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The server of this run, or nullopt when its environment is absent.
inline std::optional<PgServer> TestServer() {
  auto host = Env("PIK_PG_HOST"), port = Env("PIK_PG_PORT"), db = Env("PIK_PG_DATABASE"),
       user = Env("PIK_PG_USER"), pwfile = Env("PIK_PG_PASSWORD_FILE");
  if (!host || !port || !db || !user || !pwfile) return std::nullopt;
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto adminFile = Env("PIK_PG_ADMIN_PASSWORD_FILE");
  return PgServer{*host,
                  *port,
                  *db,
                  *user,
                  read(*pwfile),
                  Env("PIK_PG_PID").value_or(""),
                  Env("PIK_PG_ADMIN_USER").value_or(""),
                  adminFile ? read(*adminFile) : ""};
}

inline constexpr char kNoServer[] =
    "no PostgreSQL test server: PIK_PG_HOST, PIK_PG_PORT, PIK_PG_DATABASE, PIK_PG_USER and "
    "PIK_PG_PASSWORD_FILE are not set (scripts/test.sh starts one with tests/odbc/pg_server.sh)";

// scripts/test.sh sets this, so that a server that should be there and is
// not fails the tests instead of skipping them.
inline bool ServerRequired() { return Env("PIK_PG_REQUIRED").value_or("0") == "1"; }

// A connection string for the server; `extra` is appended as written.
inline std::string PgConnectionString(const PgServer& s, const std::string& extra = "") {
  using odbc::QuoteValue;
  return std::string("Driver={") + kPgDriver + "};Server=" + s.host + ";Port=" + s.port +
         ";Database=" + s.database + ";Uid=" + QuoteValue(s.user) + ";Pwd=" + QuoteValue(s.password) +
         (extra.empty() ? "" : ";" + extra);
}

inline std::string SqliteConnectionString(const std::string& path, const std::string& extra = "") {
  return std::string("Driver={") + kSqliteDriver + "};Database=" + odbc::QuoteValue(path) + ";NoCreat=1" +
         (extra.empty() ? "" : ";" + extra);
}

}  // namespace pik_test

// Skips the test when there is no server and none is required.
#define PIK_NEED_SERVER(server)                                          \
  do {                                                                   \
    if (!(server)) {                                                     \
      if (::pik_test::ServerRequired()) FAIL() << ::pik_test::kNoServer; \
      GTEST_SKIP() << ::pik_test::kNoServer;                             \
    }                                                                    \
  } while (0)
