// What a PostgreSQL role can do outside the database it reads: a query
// that no transaction undoes can still read or write the server's files or
// run its programs for such a role. Both server routes (libpq and ODBC)
// ask the same question after connecting and refuse such a role unless
// the user asked for it.
#pragma once

#include <string>

namespace platform {

// One row of one text column: the powers of the session's role, separated
// by ", ", empty when it has none of them. Membership counts, inherited or
// not: a member can SET ROLE to the power.
inline constexpr char kPgOutsidePowersQuery[] =
    "SELECT concat_ws(', ', "
    "CASE WHEN r.rolsuper THEN 'superuser' END, "
    "CASE WHEN pg_has_role(r.oid, 'pg_execute_server_program', 'MEMBER') THEN 'pg_execute_server_program' END, "
    "CASE WHEN pg_has_role(r.oid, 'pg_write_server_files', 'MEMBER') THEN 'pg_write_server_files' END, "
    "CASE WHEN pg_has_role(r.oid, 'pg_read_server_files', 'MEMBER') THEN 'pg_read_server_files' END) "
    "FROM pg_catalog.pg_roles r WHERE r.rolname = current_user";

// The option that lets such a role through, and the refusal's words.
inline constexpr char kAllowServerRolesOption[] = "--allow-server-roles";

inline std::string OutsidePowersRefusal(const std::string& powers) {
  return "the server role can act outside the database (" + powers +
         "); connect as a role with SELECT rights only, or give " + kAllowServerRolesOption + " to accept it";
}

}  // namespace platform
