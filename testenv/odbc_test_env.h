// Where the ODBC tests find their data sources: the PostgreSQL test server
// that ctest starts as a fixture (cmake/PikTestServer.cmake; the file
// PIK_PG_ENV_FILE names holds what tests/odbc/pg_server.sh wrote of it), or
// one whose PIK_PG_* variables the caller exported; and SQLite databases
// reached through the SQLite ODBC driver.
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

// A PIK_PG_* setting of the server: from the fixture's environment file
// when there is one (the server ctest started for this run), otherwise
// the variable.
inline std::optional<std::string> ServerSetting(const char* name) {
  if (auto file = Env("PIK_PG_ENV_FILE")) {
    std::ifstream in(*file);
    if (in) {
      const std::string prefix = std::string(name) + "=";
      for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size()) return line.substr(prefix.size());
      return std::nullopt;
    }
  }
  return Env(name);
}

// The server of this run, or nullopt when its environment is absent.
inline std::optional<PgServer> TestServer() {
  auto host = ServerSetting("PIK_PG_HOST"), port = ServerSetting("PIK_PG_PORT"),
       db = ServerSetting("PIK_PG_DATABASE"), user = ServerSetting("PIK_PG_USER"),
       pwfile = ServerSetting("PIK_PG_PASSWORD_FILE");
  if (!host || !port || !db || !user || !pwfile) return std::nullopt;
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto adminFile = ServerSetting("PIK_PG_ADMIN_PASSWORD_FILE");
  return PgServer{*host,
                  *port,
                  *db,
                  *user,
                  read(*pwfile),
                  ServerSetting("PIK_PG_PID").value_or(""),
                  ServerSetting("PIK_PG_ADMIN_USER").value_or(""),
                  adminFile ? read(*adminFile) : ""};
}

inline constexpr char kNoServer[] =
    "no PostgreSQL test server: ctest starts one (the test pg_test_server_start), or export the "
    "PIK_PG_* variables of tests/odbc/pg_server.sh's env file; PIK_PG_SKIP=1 skips the tests that need one";
inline constexpr char kServerSkipped[] = "PIK_PG_SKIP=1: skipped, no PostgreSQL test server";

// A server test without a server fails, unless the developer opts out
// with PIK_PG_SKIP=1: then it skips, and says so.
inline bool ServerRequired() { return Env("PIK_PG_SKIP").value_or("0") != "1"; }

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

// Fails the test when there is no server, or skips it when the developer
// opted out (PIK_PG_SKIP=1).
#define PIK_NEED_SERVER(server)                                          \
  do {                                                                   \
    if (!(server)) {                                                     \
      if (::pik_test::ServerRequired()) FAIL() << ::pik_test::kNoServer; \
      GTEST_SKIP() << ::pik_test::kServerSkipped;                        \
    }                                                                    \
  } while (0)
