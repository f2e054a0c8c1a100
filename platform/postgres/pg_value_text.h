// The texts of values as the server sends them in its text form, made the
// texts the ODBC binding gives for the same types: booleans "1"/"0", reals
// in their shortest form that reads back as the same value ("NaN", "Inf",
// "-Inf"), bytea as X'0A1BFF'; every other type is the server's own text
// (integers and numerics in decimal, scale kept; dates, times and
// timestamps in the ISO form the connection asks for).
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace postgres {

enum class ValueKind { kText, kBool, kFloat4, kFloat8, kBytea };

// By the column's type, looked up once per column.
ValueKind KindOfType(Oid type);

// The text of a value of kind `kind` (not kText) from the server's text of
// it; `out` is the caller's, reused from value to value.
void ConvertValue(ValueKind kind, std::string_view server, std::string& out);

}  // namespace postgres
