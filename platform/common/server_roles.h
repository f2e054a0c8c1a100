// What a PostgreSQL role can do outside the database it reads: a query
// that no transaction undoes can still read or write the server's files or
// run its programs for such a role. Both server routes (libpq and ODBC)
// ask the same question after connecting (and after their own session
// settings) and refuse such a role unless the user asked for it.
#pragma once

#include <string>

namespace platform {

// One row of one text column: the powers within reach of the session's
// login, separated by ", ", empty when it has none of them. Asked of
// session_user, not current_user: a role given at login (options' -c role,
// ALTER ROLE ... SET role) changes the current role, never the login, and
// the login may SET ROLE back. Within reach is every role the login is a
// member of through any chain, inherited or not (it can SET ROLE to each),
// a superuser role among them; a superuser login is a member of all. Every
// function and relation is named in pg_catalog, and no operator is used:
// the database's owner can put functions and operators of the same names
// before pg_catalog in the search path, which this must neither run nor
// trust.
inline constexpr char kPgOutsidePowersQuery[] =
    "SELECT pg_catalog.concat_ws(', ', "
    "CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles s "
    "WHERE s.rolsuper AND pg_catalog.pg_has_role(session_user, s.oid, 'MEMBER')) THEN 'superuser' END, "
    "CASE WHEN pg_catalog.pg_has_role(session_user, 'pg_execute_server_program', 'MEMBER') "
    "THEN 'pg_execute_server_program' END, "
    "CASE WHEN pg_catalog.pg_has_role(session_user, 'pg_write_server_files', 'MEMBER') "
    "THEN 'pg_write_server_files' END, "
    "CASE WHEN pg_catalog.pg_has_role(session_user, 'pg_read_server_files', 'MEMBER') "
    "THEN 'pg_read_server_files' END)";

// The option that lets such a role through, and the refusal's words.
inline constexpr char kAllowServerRolesOption[] = "--allow-server-roles";

inline std::string OutsidePowersRefusal(const std::string& powers) {
  return "the server role can act outside the database (" + powers +
         "); connect as a role with SELECT rights only, or give " + kAllowServerRolesOption + " to accept it";
}

}  // namespace platform
