// The texts of the values that ODBC hands over as numbers or bytes. Reals
// and binary values read exactly as in the SQLite binding (the same
// functions); every other type is read as text from the driver, in ODBC's
// own character form of it (integers and decimals in decimal, dates as
// yyyy-mm-dd, times as hh:mm:ss[.f], timestamps as yyyy-mm-dd hh:mm:ss[.f]).
#pragma once

#include <cstddef>
#include <string>

namespace odbc {

std::string DoubleText(double v);                                     // shortest form that reads back exactly
std::string FloatText(float v);                                       // the same for a single-precision value
std::string BinaryText(const unsigned char* data, std::size_t size);  // X'hex'
// The same, written where the store has room for BlobTextLength(size) bytes,
// so that a long value's text is made once.
std::size_t BlobTextLength(std::size_t size);
void WriteBlobText(const unsigned char* data, std::size_t size, char* out);

}  // namespace odbc
