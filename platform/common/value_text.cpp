/*
 * Turns integers, reals and byte strings into text, with the blob functions sharing one length
 * formula so that a buffer sized by it is filled exactly.
 */
#include "platform/common/value_text.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {
constexpr std::size_t kRealChars = 64;  // holds the shortest form of any float or double
constexpr std::size_t kBlobFrame = 3;   // "X'" and "'"
constexpr std::size_t kHexPerByte = 2;
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

std::string IntegerText(long long v) { return std::to_string(v); }

std::string RealText(double v) {
  // Settled before to_chars, which would spell these in lower case, as "nan" and "inf".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[kRealChars];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // the buffer always holds the shortest form of a double
  return std::string(buf, end);
}

std::string FloatText(float v) {
  // Widening loses nothing here: NaN and the infinities keep their kind and sign.
  if (!std::isfinite(v)) return RealText(static_cast<double>(v));
  char buf[kRealChars];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// Two bytes 0A FF take 2 * 2 + 3 = 7 characters, X'0AFF'; no bytes take 3, X''.
std::size_t BlobTextLength(std::size_t size) { return size * kHexPerByte + kBlobFrame; }

// Writes no terminating null, and does not read `data` when `size` is 0.
void WriteBlobText(const unsigned char* data, std::size_t size, char* out) {
  *out++ = 'X';
  *out++ = '\'';
  for (std::size_t i = 0; i < size; ++i) {
    *out++ = kHexDigits[data[i] >> 4];
    *out++ = kHexDigits[data[i] & 0xF];
  }
  *out = '\'';
}

std::string BlobText(const unsigned char* data, std::size_t size) {
  std::string s(BlobTextLength(size), '\0');
  WriteBlobText(data, size, s.data());
  return s;
}

}  // namespace platform
