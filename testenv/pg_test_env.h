// The PostgreSQL test server (tests/odbc/pg_server.sh) as libpq reaches it, for the
// tests and the benchmarks:
// key=value connection texts for the test role and for the superuser.
#pragma once

#include <libpq-fe.h>

#include <stdexcept>
#include <string>

#include "platform/postgres/pg_data.h"
#include "testenv/odbc_test_env.h"

namespace pik_test {

// A key=value value in quotes, ' and \ escaped.
inline std::string ConninfoValue(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

inline std::string PgConninfo(const PgServer& s, const std::string& user, const std::string& password) {
  return "host=" + s.host + " port=" + s.port + " dbname=" + s.database + " user=" + ConninfoValue(user) +
         " password=" + ConninfoValue(password);
}
inline std::string TestConninfo(const PgServer& s) { return PgConninfo(s, s.user, s.password); }
inline std::string AdminConninfo(const PgServer& s) { return PgConninfo(s, s.admin, s.adminPassword); }

// The superuser, let through.
inline std::shared_ptr<postgres::Connection> OpenAdmin(const PgServer& s) {
  postgres::ConnectOptions o;
  o.allowServerRoles = true;
  return postgres::Connection::Open(AdminConninfo(s), o);
}

// Runs `sql` (statements that may write) over plain libpq, as the superuser
// (AdminExec) or as anyone,
// for setting up and looking at what the binding must not change; the
// first row's first value, "" for none; an error message throws.
inline std::string ExecOn(const std::string& conninfo, const std::string& sql) {
  postgres::ConnectionHandle conn(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  postgres::ResultHandle r(PQexec(conn.get(), sql.c_str()));
  const ExecStatusType st = PQresultStatus(r.get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(conn.get()));
  return st == PGRES_TUPLES_OK && PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}
inline std::string AdminExec(const PgServer& s, const std::string& sql) { return ExecOn(AdminConninfo(s), sql); }

}  // namespace pik_test
