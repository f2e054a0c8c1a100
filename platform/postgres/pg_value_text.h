// The texts of values as the server sends them in its text form, made the
// texts the ODBC binding gives for the same types: booleans "1"/"0", reals
// in their shortest form that reads back as the same value ("NaN", "Inf",
// "-Inf"), bytea as X'0A1BFF'; every other type is the server's own text
// (integers and numerics in decimal, scale kept; dates, times and
// timestamps in the ISO form the connection asks for).
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace postgres {

enum class ValueKind { kText, kBool, kFloat4, kFloat8, kBytea };

// By the column's type, looked up once per column.
ValueKind KindOfType(Oid type);

// The text of a value of kind `kind` (not kText) from the server's text of
// it; `out` is the caller's, reused from value to value.
void ConvertValue(ValueKind kind, std::string_view server, std::string& out);

// A bytea in the server's hex text form ("\x0a1b") made into its text
// where the caller has room for HexByteaLength bytes: a long value is
// copied once, from the server's result to where it is kept.
bool IsHexBytea(std::string_view server);
std::size_t HexByteaLength(std::string_view server);
void WriteHexBytea(std::string_view server, char* out);

// The server's binary form, asked for a result with a bytea column (whose
// text is twice its bytes) when every column's type is one of these; the
// others are read as text.
enum class BinaryKind { kNone, kText, kJsonb, kBool, kInt2, kInt4, kInt8, kOid, kFloat4, kFloat8, kUuid, kBytea };
BinaryKind BinaryKindOfType(Oid type);
// The text of a binary value of kind kBool to kUuid, as its text form
// gives it; false for bytes that are not such a value.
// A jsonb's text after its format's version, nullopt for another version.
std::optional<std::string_view> JsonbText(std::string_view bytes);
bool ConvertBinary(BinaryKind kind, std::string_view bytes, std::string& out);

}  // namespace postgres
