// Roles of one test process's own on the PostgreSQL test server, for the
// tests of what pik lets a login reach: made by the superuser, each with
// this process's id in its name (so that tests running side by side leave
// each other's alone) and a password of the set's own, and dropped again
// when the set ends. They log in to the database whose owner shadows
// pg_catalog (tests/odbc/pg_data.sql), which anyone may connect to: a
// grant on the test database would change its one catalog row, which
// tests running side by side cannot change at once.
#pragma once

#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testenv/odbc_test_env.h"

namespace pik_test {

// The database whose owner, no superuser, puts functions, operators, a
// type, a view and a collation of pg_catalog's names first in its search
// path; each that can raises "pik_evil: NAME ran". Its table `reachable`
// (id, name) is found only through that search path.
inline constexpr char kShadowedDatabase[] = "pik_evil";
inline constexpr char kShadowRan[] = "pik_evil:";

inline PgServer OnShadowedDatabase(PgServer s) {
  s.database = kShadowedDatabase;
  return s;
}

// The same server as `login` with its password.
inline PgServer As(PgServer s, const std::string& login, const std::string& password) {
  s.user = login;
  s.password = password;
  return s;
}

class OwnRoles {
 public:
  // Runs one statement as the superuser; throws on a failure.
  using Statement = std::function<void(const std::string& sql)>;

  explicit OwnRoles(Statement exec) : exec_(std::move(exec)) {
    constexpr int kPasswordBytes = 24;
    constexpr char kHex[] = "0123456789abcdef";
    constexpr int kNibble = 4, kLowNibble = 0xF;
    std::random_device random;
    for (int i = 0; i < kPasswordBytes; ++i) {
      const unsigned byte = random() & 0xFFU;
      password_ += kHex[(byte >> kNibble) & kLowNibble];
      password_ += kHex[byte & kLowNibble];
    }
  }
  ~OwnRoles() {
    for (auto r = made_.rbegin(); r != made_.rend(); ++r) {
      try {
        Drop(*r);
      } catch (...) {  // left for the next run's Make to drop
      }
    }
  }
  OwnRoles(const OwnRoles&) = delete;
  OwnRoles& operator=(const OwnRoles&) = delete;

  // A new role `base`_<pid> with the attributes of CREATE ROLE (LOGIN,
  // SUPERUSER, NOINHERIT, IN ROLE ..., as written) and the set's password.
  // One left by an earlier process of the same id is dropped first.
  std::string Make(const std::string& base, const std::string& attributes) {
    const std::string name = base + "_" + std::to_string(getpid());
    Drop(name);
    exec_("CREATE ROLE " + name + " " + attributes + " PASSWORD '" + password_ + "'");
    made_.push_back(name);
    return name;
  }
  const std::string& Password() const { return password_; }
  // One statement of the test's own, as the superuser.
  void Exec(const std::string& sql) { exec_(sql); }

 private:
  // With its memberships and its role setting; it owns nothing and was
  // granted nothing.
  void Drop(const std::string& name) { exec_("DROP ROLE IF EXISTS " + name); }

  Statement exec_;
  std::string password_;
  std::vector<std::string> made_;
};

// A login and what the check of its powers makes of it.
struct ReachCase {
  std::string name;
  PgServer server;      // the database, the login and its password
  std::string setRole;  // given at login as -c role=..., empty for none
  std::string current;  // current_user once connected (let through)
  std::string powers;   // what the refusal names; empty: not refused
};

inline constexpr char kAllPowers[] =
    "superuser, pg_execute_server_program, pg_write_server_files, pg_read_server_files";

// The logins whose powers are asked of session_user and of every role it
// can become, some made here in `roles`; `s` is the test server, with the
// SELECT-only role and the superuser.
inline std::vector<ReachCase> ReachCases(OwnRoles& roles, const PgServer& s) {
  const PgServer admin = As(s, s.admin, s.adminPassword);
  const std::string super = roles.Make("pik_super", "NOLOGIN SUPERUSER");
  const std::string superMember = roles.Make("pik_super_member", "NOLOGIN IN ROLE " + super);
  const std::string chained = roles.Make("pik_chained", "LOGIN NOINHERIT IN ROLE " + superMember);
  const std::string writers = roles.Make("pik_writers", "NOLOGIN IN ROLE pg_write_server_files");
  const std::string writer = roles.Make("pik_writer", "LOGIN NOINHERIT IN ROLE " + writers);
  const std::string reader = roles.Make("pik_reader", "LOGIN IN ROLE pg_read_server_files, " + s.user);
  // A role the login becomes at each login, weaker than the login.
  roles.Exec("ALTER ROLE " + reader + " SET role = " + s.user);
  // On the shadowed database, which they may connect to.
  auto login = [&](const std::string& name) { return OnShadowedDatabase(As(s, name, roles.Password())); };
  return {
      {"the SELECT-only role", s, "", s.user, ""},
      {"a superuser given the SELECT-only role at login", admin, s.user, s.user, kAllPowers},
      {"a member of a member of a superuser role, not inheriting", login(chained), "", chained, "superuser"},
      {"a member of a member of pg_write_server_files, not inheriting", login(writer), "", writer,
       "pg_write_server_files"},
      {"a member of pg_read_server_files whose role setting is the SELECT-only role", login(reader), "", s.user,
       "pg_read_server_files"},
      {"the SELECT-only role where pg_catalog is shadowed", OnShadowedDatabase(s), "", s.user, ""},
      {"a superuser where pg_catalog is shadowed", OnShadowedDatabase(admin), "", s.admin, kAllPowers},
  };
}

}  // namespace pik_test
