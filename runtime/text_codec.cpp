// The one UTF-8 / UTF-16 codec. Two forms of the bytes:
//  - UTF-8 proper, for what leaves the program (terminals, messages): a lone
//    surrogate has no form there and becomes U+FFFD;
//  - the generalized form (WTF-8), for storage inside the program: a lone
//    surrogate is written as its 3-byte sequence, so a text of 16-bit units
//    comes back unit for unit.
// Malformed bytes decode to one U+FFFD per byte in both forms.
#include <cstring>

#include "runtime/rt.h"

namespace rt {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char16_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;

bool IsSurrogate(char32_t c) { return c >= kHighFirst && c <= kLowLast; }
bool IsHigh(char32_t c) { return c >= kHighFirst && c <= kHighLast; }
bool IsLow(char32_t c) { return c >= kLowFirst && c <= kLowLast; }

// How many leading bytes are ASCII, eight at a time.
std::size_t AsciiPrefix(const char* s, std::size_t n) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & kHighBits) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Decodes the sequence at s[i]: its code point and length, or length 0 for
// a malformed byte. With `surrogates`, a 3-byte surrogate sequence counts.
std::size_t DecodeOne(const char* s, std::size_t i, std::size_t n, bool surrogates, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len;
  if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    len = 2;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    len = 3;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07;
    len = 4;
  } else return 0;
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms and values past U+10FFFF are never characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > kMaxCodePoint) return 0;
  if (IsSurrogate(cp) && !surrogates) return 0;
  return len;
}

void Decode(Text& out, std::string_view in, bool surrogates) {
  const char* s = in.data();
  const std::size_t n = in.size();
  // Never more units than bytes: write into room for all, then cut.
  out.resize(n);
  char16_t* o = out.data();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii = AsciiPrefix(s + i, n - i);
    for (std::size_t k = 0; k < ascii; ++k) *o++ = static_cast<unsigned char>(s[i + k]);
    i += ascii;
    if (i >= n) break;
    char32_t cp;
    const std::size_t len = DecodeOne(s, i, n, surrogates, cp);
    if (len == 0) {
      *o++ = static_cast<char16_t>(kReplacement);
      ++i;
    } else if (cp >= 0x10000) {  // 4 bytes become 2 units: still within the room
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(kHighFirst + (cp >> 10));
      *o++ = static_cast<char16_t>(kLowFirst + (cp & 0x3FF));
      i += len;
    } else {
      *o++ = static_cast<char16_t>(cp);
      i += len;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

// Calls emit(code point) for each character; a lone surrogate is emitted as
// itself with `surrogates`, as U+FFFD without.
template <class Emit>
void ForEachCodePoint(std::u16string_view t, bool surrogates, Emit&& emit) {
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t cp = t[i];
    if (!IsSurrogate(cp)) {
      emit(cp);
    } else if (IsHigh(cp) && i + 1 < n && IsLow(t[i + 1])) {
      emit(0x10000 + ((cp - kHighFirst) << 10) + (t[i + 1] - kLowFirst));
      ++i;
    } else {
      emit(surrogates ? cp : kReplacement);
    }
  }
}

std::size_t AsciiUnits(std::u16string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] < 0x80) ++i;
  return i;
}

std::size_t EncodedLength(std::u16string_view t, bool surrogates) {
  if (AsciiUnits(t) == t.size()) return t.size();
  std::size_t n = 0;
  ForEachCodePoint(t, surrogates, [&](char32_t cp) {
    n += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  });
  return n;
}

// One code point's bytes at `out`; returns the end of them.
char* EncodeCodePoint(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void Encode(std::u16string_view t, char* out, bool surrogates) {
  if (AsciiUnits(t) == t.size()) {
    for (char16_t c : t) *out++ = static_cast<char>(c);
    return;
  }
  ForEachCodePoint(t, surrogates, [&](char32_t cp) { out = EncodeCodePoint(cp, out); });
}

}  // namespace

void AppendUtf8(std::string& out, char32_t codePoint) {
  constexpr std::size_t kLongest = 4;
  char bytes[kLongest];
  out.append(bytes, static_cast<std::size_t>(EncodeCodePoint(codePoint, bytes) - bytes));
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const std::size_t at = out.size();
  out.resize(at + EncodedLength(text, false));
  Encode(text, out.data() + at, false);
}

Text FromUtf8(std::string_view s) {
  Text out;
  Decode(out, s, false);
  return out;
}
void AssignFromUtf8(Text& out, std::string_view s) { Decode(out, s, false); }
std::size_t Utf8Length(const Text& t) { return EncodedLength(t, false); }
void WriteUtf8(const Text& t, char* out) { Encode(t, out, false); }
std::string ToUtf8(const Text& t) {
  std::string out(Utf8Length(t), '\0');
  WriteUtf8(t, out.data());
  return out;
}

Text FromWtf8(std::string_view s) {
  Text out;
  Decode(out, s, true);
  return out;
}
void AssignFromWtf8(Text& out, std::string_view s) { Decode(out, s, true); }
std::size_t Wtf8Length(std::u16string_view t) { return EncodedLength(t, true); }
void WriteWtf8(std::u16string_view t, char* out) { Encode(t, out, true); }
std::string ToWtf8(std::u16string_view t) {
  std::string out(Wtf8Length(t), '\0');
  WriteWtf8(t, out.data());
  return out;
}

bool IsExactWtf8(std::string_view in) {
  const char* s = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0;
  bool afterHigh = false;  // the last sequence was an encoded high surrogate
  while (i < n) {
    const std::size_t ascii = AsciiPrefix(s + i, n - i);
    if (ascii) afterHigh = false;
    i += ascii;
    if (i >= n) break;
    char32_t cp;
    const std::size_t len = DecodeOne(s, i, n, true, cp);
    if (len == 0) return false;
    // An encoded pair decodes to one character, written back in 4 bytes.
    if (afterHigh && IsLow(cp)) return false;
    afterHigh = IsHigh(cp);
    i += len;
  }
  return true;
}

Decoded DecodeUtf8(std::string_view s, std::size_t at, bool surrogates) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return {c, 1};
  char32_t cp;
  const std::size_t len = DecodeOne(s.data(), at, s.size(), surrogates, cp);
  return len == 0 ? Decoded{kReplacement, 1} : Decoded{cp, len};
}

Decoded DecodeUtf16(std::u16string_view t, std::size_t at) {
  const char32_t u = t[at];
  if (!IsSurrogate(u)) return {u, 1};
  if (IsHigh(u) && at + 1 < t.size() && IsLow(t[at + 1]))
    return {0x10000 + ((u - kHighFirst) << 10) + (t[at + 1] - kLowFirst), 2};
  return {kReplacement, 1};
}

}  // namespace rt
