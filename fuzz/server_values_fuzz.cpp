// Values as a server sends them, made into the texts the list shows: the
// same value gives the same text on every route. A real or a byte string
// is written the way PostgreSQL writes it (the shortest form or 17
// digits; bytea in hex or escape form) and must come out as the SQLite and
// ODBC bindings show the same value. Any other bytes, as a hostile server
// may send them: no crash, and no text out of proportion to its input.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/common/value_text.h"
#include "platform/postgres/pg_value_text.h"

namespace {

constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr std::size_t kMaxBytes = 256;
constexpr std::size_t kRealChars = 64;
// X'' around two hex digits a byte is the most any input grows to.
constexpr std::size_t kGrowth = 2;
constexpr std::size_t kFrame = 3;
constexpr char kHexLower[] = "0123456789abcdef";
constexpr int kSeventeenDigits = 17;
constexpr int kNineDigits = 9;

std::string Convert(Oid type, std::string_view server) {
  std::string out = "left over from the value before";
  postgres::ConvertValue(postgres::KindOfType(type), server, out);
  return out;
}

// The server's text of a real: with extra_float_digits above 0 the
// shortest form that reads back; with 0 or less a fixed number of digits.
template <class Real>
std::string ServerReal(Real v, bool shortest) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[kRealChars];
  if (shortest) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    FUZZ_CHECK(ec == std::errc());
    return std::string(buf, end);
  }
  const int digits = sizeof(Real) == sizeof(float) ? kNineDigits : kSeventeenDigits;
  const int n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string HexForm(const std::vector<unsigned char>& bytes) {
  std::string s = "\\x";
  for (unsigned char b : bytes) {
    s += kHexLower[b >> 4];
    s += kHexLower[b & 0xF];
  }
  return s;
}

// bytea_output = escape: printable ASCII as it is, a backslash doubled,
// every other byte as \ooo.
std::string EscapeForm(const std::vector<unsigned char>& bytes) {
  std::string s;
  for (unsigned char b : bytes) {
    if (b == '\\') {
      s += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      s += '\\';
      s += static_cast<char>('0' + (b >> 6));
      s += static_cast<char>('0' + ((b >> 3) & 7));
      s += static_cast<char>('0' + (b & 7));
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool shortest = in.ConsumeBool();
  const double d = in.ConsumeFloatingPoint<double>();
  const float f = static_cast<float>(in.ConsumeFloatingPoint<float>());
  const std::vector<unsigned char> bytes =
      in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<std::size_t>(0, kMaxBytes));

  // A double read back from either form of the server's is the same
  // double: the ODBC binding's text of it.
  FUZZ_CHECK(Convert(kFloat8Oid, ServerReal(d, shortest)) == platform::RealText(d));
  if (shortest) FUZZ_CHECK(Convert(kFloat4Oid, ServerReal(f, true)) == platform::FloatText(f));
  else FUZZ_CHECK(Convert(kFloat4Oid, ServerReal(f, false)) == platform::FloatText(f));

  const std::string blob = platform::BlobText(bytes.data(), bytes.size());
  FUZZ_CHECK(Convert(kByteaOid, HexForm(bytes)) == blob);
  FUZZ_CHECK(Convert(kByteaOid, EscapeForm(bytes)) == blob);

  FUZZ_CHECK(Convert(kBoolOid, "t") == "1");
  FUZZ_CHECK(Convert(kBoolOid, "f") == "0");

  // Whatever the server sends, of any type.
  const std::string any = in.ConsumeRemainingBytesAsString();
  for (Oid type : {kBoolOid, kByteaOid, kFloat4Oid, kFloat8Oid, Oid{25}}) {
    const std::string out = Convert(type, any);
    FUZZ_CHECK(out.size() <= any.size() * kGrowth + kFrame + kRealChars);
  }
  return 0;
}
