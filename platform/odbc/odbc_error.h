// The ODBC binding's errors as its users catch them: our own numbers, the
// SQLSTATEs the binding looks at, and odbc::Error with the driver's
// SQLSTATE. Free of the ODBC headers, whose macros would reach the program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "runtime/export.h"
#include "runtime/rt.h"

namespace odbc {

// Our own number for a failure whose driver gave no native error code, and
// for the binding's own refusals.
inline constexpr std::int32_t kErrDriver = 3146;
inline constexpr std::int32_t kErrArguments = 3001;
inline constexpr std::int32_t kErrBofEof = 3021;
inline constexpr std::int32_t kErrNotFound = 3265;
inline constexpr std::int32_t kErrClosed = 3704;
inline constexpr std::int32_t kErrConnection = 3709;
// A PostgreSQL role that can act outside the database, not allowed.
inline constexpr std::int32_t kErrServerRole = 3712;

// SQLSTATEs the binding itself looks at.
inline constexpr char kStateCancelled[] = "HY008";
inline constexpr char kStateTruncated[] = "01004";

class PIK_API Error : public rt::Error {
 public:
  Error(std::int32_t number, rt::Text description, std::string sqlState)
      : rt::Error(number, std::move(description)), sqlState_(std::move(sqlState)) {}
  // Five characters, "" for the binding's own errors.
  const std::string& SqlState() const noexcept { return sqlState_; }

 private:
  std::string sqlState_;
};

// How texts cross the driver manager: through the wide functions as
// UTF-16, or, for a driver without them, through the narrow ones as UTF-8
// (the driver manager's own conversion for such drivers is Latin-1 only).
enum class Texts { kWide, kUtf8 };

}  // namespace odbc
