/*
 * Rewrites column values from PostgreSQL's text or binary format into the texts to be kept. A
 * type's OID is first mapped to a kind, and the kind then picks the conversion: KindOfType leads
 * to ConvertValue for text format, BinaryKindOfType to ConvertBinary for binary. Both routes give
 * reals to the same FloatText and RealText, so a value reads alike whichever format it came in.
 * Converted text replaces what the output string held.
 */
#include "platform/postgres/pg_value_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "platform/common/value_text.h"

namespace postgres {

namespace {

// The built-in types' OIDs (the server's catalog fixes them).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNameOid = 19;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kJsonOid = 114;
constexpr Oid kJsonbOid = 3802;
constexpr Oid kUuidOid = 2950;

constexpr char kJsonbVersion = 1;
constexpr std::size_t kUuidBytes = 16;
// Where the uuid's text has its dashes: after bytes 4, 6, 8 and 10.
constexpr unsigned kUuidDashes = (1U << 4) | (1U << 6) | (1U << 8) | (1U << 10);
constexpr char kLowerHex[] = "0123456789abcdef";

constexpr std::size_t kHexPrefix = 2;  // the server's "\x" before the digits
constexpr std::size_t kHexQuotes = 3;  // "X'" and "'"
constexpr int kBitsPerByte = 8;

constexpr std::size_t kDecimalChars = 64;  // any integer's digits
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kOctalBase = 8;

// The server writes infinities and NaN as words; from_chars reads them.
// Nullopt for a text that is not a number (the server's own is kept).
template <class Real>
std::optional<Real> ReadReal(std::string_view s) {
  Real v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars leaves v unset when the number is out of range, so the text is read again. The copy
  // is needed because strtof and strtod want a terminated string, which a view does not promise.
  if (ec == std::errc::result_out_of_range) {
    // A subnormal: strtod's reading of it.
    const std::string text(s);
    // A float goes through strtof rather than strtod and a cast, which could round twice.
    return static_cast<Real>(std::is_same_v<Real, float> ? std::strtof(text.c_str(), nullptr)
                                                         : std::strtod(text.c_str(), nullptr));
  }
  // The whole text must be used up: "1.5x" stops at the x and gives nullopt, and ConvertValue then
  // keeps the text as it came.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

void PutHexByte(unsigned char b, std::string& out) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

// bytea_output hex ("\x0a1b") or escape ("\012\\x").
void ByteaText(std::string_view s, std::string& out) {
  if (IsHexBytea(s)) {
    // The string gets its full size first, since WriteHexBytea writes through a bare pointer and
    // cannot grow it.
    out.resize(HexByteaLength(s));
    WriteHexBytea(s, out.data());
    return;
  }
  out.assign("X'");
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // In escape format a backslash and three octal digits are one byte: \012 is (0 * 8 + 1) * 8 +
    // 2 = 10, written 0A. A doubled backslash is one backslash, 5C; one that fits neither pattern
    // is also written as 5C.
    if (b == '\\' && i + 3 < s.size() && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) && IsOctal(s[i + 3])) {
      b = static_cast<unsigned char>(((s[i + 1] - '0') * kOctalBase + (s[i + 2] - '0')) * kOctalBase +
                                     (s[i + 3] - '0'));
      i += 3;
    } else if (b == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      ++i;
    }
    PutHexByte(b, out);
  }
  out += '\'';
}

// A big-endian integer of sizeof(Int) bytes.
template <class Int>
bool ReadNetwork(std::string_view bytes, Int& v) {
  // A value of any other width is refused and v is left as it was.
  if (bytes.size() != sizeof(Int)) return false;
  // The bytes are gathered unsigned and only the finished value becomes signed: for a 16-bit
  // integer, FF FE gathers to 65534, which the cast turns into -2.
  std::make_unsigned_t<Int> u = 0;
  for (const char c : bytes)
    u = static_cast<std::make_unsigned_t<Int>>((u << kBitsPerByte) | static_cast<unsigned char>(c));
  v = static_cast<Int>(u);
  return true;
}

template <class Int>
void DecimalText(Int v, std::string& out) {
  char buf[kDecimalChars];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 64 bytes hold any integer's digits
  out.assign(buf, end);
}

}  // namespace

bool IsHexBytea(std::string_view s) { return s.size() >= kHexPrefix && s[0] == '\\' && s[1] == 'x'; }

// Needs a text that IsHexBytea accepts. "\x0a1b" has 6 characters, and 6 - 2 + 3 = 7 is the length
// of X'0A1B'.
std::size_t HexByteaLength(std::string_view s) { return s.size() - kHexPrefix + kHexQuotes; }

// The caller provides HexByteaLength(s) characters at out; no terminating null is written. Digits
// are only raised to upper case, not checked.
void WriteHexBytea(std::string_view s, char* out) {
  *out++ = 'X';
  *out++ = '\'';
  for (std::size_t i = kHexPrefix; i < s.size(); ++i) {
    const char c = s[i];
    *out++ = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  *out = '\'';
}

BinaryKind BinaryKindOfType(Oid type) {
  switch (type) {
    case kTextOid:
    case kVarcharOid:
    case kBpcharOid:
    case kNameOid:
    case kJsonOid: return BinaryKind::kText;
    case kJsonbOid: return BinaryKind::kJsonb;
    case kUuidOid: return BinaryKind::kUuid;
    case kBoolOid: return BinaryKind::kBool;
    case kInt2Oid: return BinaryKind::kInt2;
    case kInt4Oid: return BinaryKind::kInt4;
    case kInt8Oid: return BinaryKind::kInt8;
    case kOidOid: return BinaryKind::kOid;
    case kFloat4Oid: return BinaryKind::kFloat4;
    case kFloat8Oid: return BinaryKind::kFloat8;
    case kByteaOid: return BinaryKind::kBytea;
    // A type not listed has no binary conversion here; ConvertBinary answers false for kNone.
    default: return BinaryKind::kNone;
  }
}

// False means that the value has the wrong size or that its kind is not converted here; out is
// then untouched.
bool ConvertBinary(BinaryKind kind, std::string_view bytes, std::string& out) {
  switch (kind) {
    case BinaryKind::kBool:
      if (bytes.size() != 1) return false;
      out.assign(bytes[0] != 0 ? "1" : "0");
      return true;
    case BinaryKind::kInt2: {
      std::int16_t v = 0;
      if (!ReadNetwork(bytes, v)) return false;
      DecimalText(v, out);
      return true;
    }
    case BinaryKind::kInt4: {
      std::int32_t v = 0;
      if (!ReadNetwork(bytes, v)) return false;
      DecimalText(v, out);
      return true;
    }
    case BinaryKind::kInt8: {
      std::int64_t v = 0;
      if (!ReadNetwork(bytes, v)) return false;
      DecimalText(v, out);
      return true;
    }
    case BinaryKind::kOid: {
      std::uint32_t v = 0;
      if (!ReadNetwork(bytes, v)) return false;
      DecimalText(v, out);
      return true;
    }
    case BinaryKind::kFloat4: {
      std::uint32_t bits = 0;
      if (!ReadNetwork(bytes, bits)) return false;
      // The bits are read as an integer first, which settles the byte order on any host, and then
      // reinterpreted, not converted, as a float.
      out = platform::FloatText(std::bit_cast<float>(bits));
      return true;
    }
    case BinaryKind::kFloat8: {
      std::uint64_t bits = 0;
      if (!ReadNetwork(bytes, bits)) return false;
      out = platform::RealText(std::bit_cast<double>(bits));
      return true;
    }
    case BinaryKind::kUuid:
      if (bytes.size() != kUuidBytes) return false;
      out.clear();
      for (std::size_t i = 0; i < kUuidBytes; ++i) {
        // The mask is tested before byte i is written, so the dashes fall after 8, 12, 16 and 20
        // digits, giving 36 characters in all.
        if ((kUuidDashes >> i) & 1U) out += '-';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += kLowerHex[b >> 4];
        out += kLowerHex[b & 0xF];
      }
      return true;
    case BinaryKind::kNone:
    case BinaryKind::kText:
    case BinaryKind::kJsonb:
    case BinaryKind::kBytea: return false;
  }
  return false;
}

// Binary jsonb is a version byte followed by the JSON text. The result is a view into bytes, so it
// must not outlive them; an empty value or another version gives nullopt.
std::optional<std::string_view> JsonbText(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != kJsonbVersion) return std::nullopt;
  return bytes.substr(1);
}

ValueKind KindOfType(Oid type) {
  switch (type) {
    case kBoolOid: return ValueKind::kBool;
    case kByteaOid: return ValueKind::kBytea;
    case kFloat4Oid: return ValueKind::kFloat4;
    case kFloat8Oid: return ValueKind::kFloat8;
    // Other types, numeric and dates among them, keep the server's own text.
    default: return ValueKind::kText;
  }
}

// s must not point into out: the bytea conversion overwrites out while it still reads s.
void ConvertValue(ValueKind kind, std::string_view s, std::string& out) {
  switch (kind) {
    case ValueKind::kBool: out.assign(s == "t" ? "1" : s == "f" ? "0" : s); return;
    case ValueKind::kFloat4:
      if (std::optional<float> f = ReadReal<float>(s)) out = platform::FloatText(*f);
      else out.assign(s);
      return;
    case ValueKind::kFloat8:
      if (std::optional<double> d = ReadReal<double>(s)) out = platform::RealText(*d);
      else out.assign(s);
      return;
    case ValueKind::kBytea: ByteaText(s, out); return;
    case ValueKind::kText: out.assign(s); return;
  }
}

}  // namespace postgres
