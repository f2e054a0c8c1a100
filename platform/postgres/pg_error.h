// Failures of the PostgreSQL binding as errors: the server's SQLSTATE and
// primary message on one line ("42P01: relation \"nope\" does not exist"),
// libpq's own words for a connection that fails, never a password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/postgres/pg_owners.h"
#include "runtime/rt.h"

namespace postgres {

// The binding's numbers, as the other bindings have them; a failure the
// server reports gets kErrServer.
inline constexpr std::int32_t kErrArguments = 3001;
inline constexpr std::int32_t kErrBofEof = 3021;
inline constexpr std::int32_t kErrServer = 3146;
inline constexpr std::int32_t kErrNotFound = 3265;
inline constexpr std::int32_t kErrClosed = 3704;
inline constexpr std::int32_t kErrConnection = 3709;

// SQLSTATEs for what libpq reports without one.
inline constexpr char kStateCannotConnect[] = "08001";
inline constexpr char kStateConnectionLost[] = "08006";
inline constexpr char kStateCancelled[] = "57014";

class Error : public rt::Error {
 public:
  Error(std::int32_t number, const std::string& description, std::string sqlState);
  // Five characters; "" for the binding's own refusals.
  const std::string& SqlState() const noexcept { return sqlState_; }

 private:
  std::string sqlState_;
};

// The error of a command that failed: `result` may be null (libpq could
// not even make one), then the connection's message.
Error ResultError(const PGresult* result, const PGconn* conn);

// The error of a connection that could not be made: libpq's message on one
// line, every secret masked; `unreadable` for a text libpq could not read,
// whose quoted pieces are masked too.
Error ConnectError(const PGconn* conn, const std::vector<std::string>& secrets, bool unreadable);

[[noreturn]] void RaiseOwn(std::int32_t number, const std::string& text);

// Line breaks and runs of blanks made single spaces, trailing ones gone.
std::string OneLine(std::string_view text);

}  // namespace postgres
