#include "platform/odbc/value_text.h"

#include <charconv>
#include <cmath>

#include "platform/sqlite/sqlite_data.h"

namespace odbc {

namespace {
constexpr std::size_t kRealChars = 64;  // holds the shortest form of any float or double
}

std::string DoubleText(double v) { return sqlite::RealText(v); }

std::string FloatText(float v) {
  // A single read as a double would show digits it never had (0.1 as
  // 0.10000000149011612): its own shortest form instead.
  if (!std::isfinite(v)) return sqlite::RealText(static_cast<double>(v));
  char buf[kRealChars];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

std::string BinaryText(const unsigned char* data, std::size_t size) { return sqlite::BlobText(data, size); }
std::size_t BlobTextLength(std::size_t size) { return sqlite::BlobTextLength(size); }
void WriteBlobText(const unsigned char* data, std::size_t size, char* out) {
  sqlite::WriteBlobText(data, size, out);
}

}  // namespace odbc
