// The texts of values that every binding shows alike, whatever route the
// value took (SQLite's own types, ODBC's numbers and bytes, PostgreSQL's
// text or binary forms): integers in decimal, reals in their shortest form
// that reads back exactly ("NaN", "Inf", "-Inf" for the others), byte
// strings as X'hex' in upper case.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/export.h"

namespace platform {

PIK_API std::string IntegerText(long long v);
PIK_API std::string RealText(double v);
// A single's own shortest form: read as a double it would show digits it
// never had (0.1 as 0.10000000149011612).
PIK_API std::string FloatText(float v);
PIK_API std::string BlobText(const unsigned char* data, std::size_t size);
// The same text written where the caller has room for BlobTextLength(size)
// bytes, so that a long value's text is made once, where it is kept.
PIK_API std::size_t BlobTextLength(std::size_t size);
PIK_API void WriteBlobText(const unsigned char* data, std::size_t size, char* out);

}  // namespace platform
