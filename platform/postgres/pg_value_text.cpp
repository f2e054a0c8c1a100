/*
 * Rewrites a PostgreSQL value's text into the form shown for its type. KindOfType sorts a column's
 * type into a kind, and ConvertValue applies that kind to each value, replacing what the caller's
 * buffer held. Reals are parsed and printed again, bytea is respelled as hex digits, and a boolean
 * or real that cannot be read keeps the server's text.
 */
#include "platform/postgres/pg_value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "platform/sqlite/sqlite_data.h"

namespace postgres {

namespace {

// The built-in types' OIDs (the server's catalog fixes them).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;

constexpr std::size_t kRealChars = 64;  // the shortest form of any float
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kOctalBase = 8;

// The server writes infinities and NaN as words; from_chars reads them.
// Nullopt for a text that is not a number (the server's own is kept).
template <class Real>
std::optional<Real> ReadReal(std::string_view s) {
  Real v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // A subnormal: strtod's reading of it.
    const std::string text(s);
    // strtof rounds the text straight to float, where going through strtod would round twice. The
    // conditional's type is double, which holds every float exactly, so the cast back changes
    // nothing.
    return static_cast<Real>(std::is_same_v<Real, float> ? std::strtof(text.c_str(), nullptr)
                                                         : std::strtod(text.c_str(), nullptr));
  }
  // Parsing that stops early counts as no number: "1.5x" ends at the x, not at the end of the
  // text.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Printed as a float, not widened first: 0.1f gives "0.1", while as a double it would give
// "0.10000000149011612".
void FloatText(float v, std::string& out) {
  if (!std::isfinite(v)) {
    out = sqlite::RealText(static_cast<double>(v));
    return;
  }
  char buf[kRealChars];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.assign(buf, end);
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

void PutHexByte(unsigned char b, std::string& out) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

// bytea_output hex ("\x0a1b") or escape ("\012\\x").
void ByteaText(std::string_view s, std::string& out) {
  // Written before s is read, so s must not view out's own characters.
  out.assign("X'");
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
    for (std::size_t i = 2; i < s.size(); ++i) {
      const char c = s[i];
      out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  } else {
    for (std::size_t i = 0; i < s.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == '\\' && i + 3 < s.size() && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) && IsOctal(s[i + 3])) {
        // For \012 this is (0 * 8 + 1) * 8 + 2 = 10, which PutHexByte writes as 0A.
        b = static_cast<unsigned char>(((s[i + 1] - '0') * kOctalBase + (s[i + 2] - '0')) * kOctalBase +
                                       (s[i + 3] - '0'));
        i += 3;
      } else if (b == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
        // b already holds the one backslash that the pair stands for, 5C in hex.
        ++i;
      }
      PutHexByte(b, out);
    }
  }
  out += '\'';
}

}  // namespace

ValueKind KindOfType(Oid type) {
  switch (type) {
    case kBoolOid: return ValueKind::kBool;
    case kByteaOid: return ValueKind::kBytea;
    case kFloat4Oid: return ValueKind::kFloat4;
    case kFloat8Oid: return ValueKind::kFloat8;
    default: return ValueKind::kText;
  }
}

void ConvertValue(ValueKind kind, std::string_view s, std::string& out) {
  switch (kind) {
    case ValueKind::kBool: out.assign(s == "t" ? "1" : s == "f" ? "0" : s); return;
    case ValueKind::kFloat4:
      if (std::optional<float> f = ReadReal<float>(s)) FloatText(*f, out);
      else out.assign(s);
      return;
    case ValueKind::kFloat8:
      if (std::optional<double> d = ReadReal<double>(s)) out = sqlite::RealText(*d);
      else out.assign(s);
      return;
    case ValueKind::kBytea: ByteaText(s, out); return;
    case ValueKind::kText: out.assign(s); return;
  }
}

}  // namespace postgres
