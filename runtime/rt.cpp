/*
 * Turns texts, integers and variants into one another with range checks, and builds the numbered
 * errors that report a refusal. A text on its way to a number passes through ParseNumber, which
 * checks the grammar and yields a double; the integer conversions then round that half to even and
 * only afterwards compare it with the target's limits. Failures leave through Raise, so a caller
 * gets either a value that fits or a thrown Error. The one shared object is the ready-made error
 * 7, which Raise and CurrentError hand out so that reporting exhausted memory does not depend on
 * building a new description.
 */
#include "runtime/rt.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace rt {

// ------------------------------------------------------------------ Errors

Text StandardDescription(std::int32_t number) {
  // A number without a case of its own still gets a text, so an Error made from a number alone
  // never lacks a description.
  switch (number) {
    case err::kOverflow: return u"Overflow";
    case err::kOutOfMemory: return u"Out of memory";
    case err::kSubscriptOutOfRange: return u"Subscript out of range";
    case err::kTypeMismatch: return u"Type mismatch";
    case err::kInternal: return u"Internal error";
    case err::kObjectNotSet: return u"Object variable or With block variable not set";
    case err::kInvalidPropertyValue: return u"Invalid property value";
    default: return u"Application-defined or object-defined error";
  }
}

Error::Error(std::int32_t number, Text description) : number_(number) {
  // The UTF-8 form has to be taken before the next line moves the description away.
  std::string what = std::to_string(number) + ": " + ToUtf8(description);
  data_ = std::make_shared<const Data>(Data{std::move(description), std::move(what)});
}

Error::Error(std::int32_t number) : Error(number, StandardDescription(number)) {}

namespace {
// Made while the program starts, long before any heap can run out.
const Error kOutOfMemoryError{err::kOutOfMemory};
}  // namespace

const Error& OutOfMemoryError() noexcept { return kOutOfMemoryError; }

void Raise(std::int32_t number) {
  // Throws a copy of the ready-made error, which shares its description; building a new one would
  // ask the exhausted heap for memory.
  if (number == err::kOutOfMemory) throw kOutOfMemoryError;
  throw Error(number);
}

// Call it only while an exception is being handled: the bare throw rethrows that exception to sort
// it by type, and with none in flight it ends the program. The outer try catches what fails inside
// the inner handlers, such as converting what() to a Text.
Error CurrentError() noexcept {
  try {
    try {
      throw;
    } catch (const Error& e) {
      return e;
    } catch (const std::bad_alloc&) {
      return kOutOfMemoryError;
    } catch (const std::exception& e) {
      return Error(err::kInternal, FromUtf8(e.what()));
    } catch (...) {
      return Error(err::kInternal);
    }
  } catch (...) {
    // Describing the error needed memory there was none of.
    return kOutOfMemoryError;
  }
}

// -------------------------------------------------------- 16-bit integers

Int16 CInt16(std::int64_t v) {
  if (v < std::numeric_limits<Int16>::min() || v > std::numeric_limits<Int16>::max()) Raise(err::kOverflow);
  return static_cast<Int16>(v);
}

// The sum is formed in 64 bits, where two 16-bit values cannot overflow, and checked afterwards:
// 32767 + 1 arrives as 32768 and raises error 6.
Int16 Add(Int16 a, Int16 b) { return CInt16(static_cast<std::int64_t>(a) + b); }
Int16 Sub(Int16 a, Int16 b) { return CInt16(static_cast<std::int64_t>(a) - b); }

// -------------------------------------------------------- Text conversions

Text IntToText(std::int64_t v) {
  std::string s = std::to_string(v);
  return Text(s.begin(), s.end());
}

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Parses the number grammar of rt.h into a double; error 13 if the text is
// no number. The digits are handed to from_chars, which is exact and ignores
// the process locale, so the fraction mark is always '.'.
double ParseNumber(const Text& t) {
  // For " -1.5e3 " the blanks are skipped, the sign is noted in `negative`, "1.5e3" is collected
  // and read as 1500, and -1500 is returned.
  std::size_t i = 0, n = t.size();
  while (i < n && IsBlank(t[i])) ++i;
  while (n > i && IsBlank(t[n - 1])) --n;
  std::string ascii;
  bool negative = false;
  // The sign stays out of the collected digits because from_chars accepts no leading plus.
  if (i < n && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  std::size_t digits = 0;
  while (i < n && t[i] >= u'0' && t[i] <= u'9') {
    ascii.push_back(static_cast<char>(t[i++]));
    ++digits;
  }
  if (i < n && t[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
      ascii.push_back(static_cast<char>(t[i++]));
      ++digits;
    }
  }
  // Digits on either side of the point count together, so "5." and ".5" are numbers while "." and
  // the empty text are not.
  if (digits == 0) Raise(err::kTypeMismatch);
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ascii.push_back(static_cast<char>(t[i++]));
    std::size_t expDigits = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
      ascii.push_back(static_cast<char>(t[i++]));
      ++expDigits;
    }
    if (expDigits == 0) Raise(err::kTypeMismatch);
  }
  // Anything left over, such as the second number in "1 2", makes the whole text invalid.
  if (i != n) Raise(err::kTypeMismatch);
  double v = 0;
  auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports underflow the same way; a tiny number is simply 0.
    bool tiny = ascii.find('e') != std::string::npos && ascii.find("e-") != std::string::npos;
    if (!tiny) Raise(err::kOverflow);
    v = 0;
  } else if (ec != std::errc() || end != ascii.data() + ascii.size()) {
    Raise(err::kTypeMismatch);
  }
  if (!std::isfinite(v)) Raise(err::kOverflow);
  return negative ? -v : v;
}

// Round half to even, whatever rounding mode the process has set.
double RoundHalfEven(double v) {
  // Since floor goes downwards, diff lies in 0 to 1 for negative values too: 2.5 gives 2, 3.5
  // gives 4, and -2.5 has floor -3, which is odd, so it gives -2.
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

}  // namespace

float TextToSingle(const Text& t) {
  double v = ParseNumber(t);
  // Compared as a double before narrowing, because converting a value beyond the float range is
  // undefined.
  if (std::fabs(v) > std::numeric_limits<float>::max()) Raise(err::kOverflow);
  return static_cast<float>(v);
}

std::int32_t TextToLong(const Text& t) {
  double r = RoundHalfEven(ParseNumber(t));
  // The limits apply to the rounded value: "2147483647.4" fits, while "2147483647.5" rounds up to
  // 2147483648 and raises error 6.
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
    Raise(err::kOverflow);
  return static_cast<std::int32_t>(r);
}

Int16 TextToInt16(const Text& t) {
  double r = RoundHalfEven(ParseNumber(t));
  if (r < std::numeric_limits<Int16>::min() || r > std::numeric_limits<Int16>::max()) Raise(err::kOverflow);
  return static_cast<Int16>(r);
}

Int16 CInt16(const Variant& v) {
  struct Visit {
    // A value never set counts as 0, whereas an empty text goes through ParseNumber and raises
    // error 13.
    Int16 operator()(Empty) const { return 0; }
    Int16 operator()(Int16 i) const { return i; }
    Int16 operator()(std::int32_t i) const { return CInt16(static_cast<std::int64_t>(i)); }
    Int16 operator()(double d) const {
      double r = RoundHalfEven(d);
      // Stated as "not within range" so that a NaN, for which every comparison is false, is
      // refused as well.
      if (!(r >= -32768.0 && r <= 32767.0)) Raise(err::kOverflow);
      return static_cast<Int16>(r);
    }
    Int16 operator()(const Text& t) const { return TextToInt16(t); }
  };
  return std::visit(Visit{}, v);
}

Text CStr(const Variant& v) {
  struct Visit {
    Text operator()(Empty) const { return Text(); }
    Text operator()(Int16 i) const { return IntToText(i); }
    Text operator()(std::int32_t i) const { return IntToText(i); }
    Text operator()(double d) const {
      // to_chars writes the shortest digits that read back as the same double, at most 24
      // characters, so the buffer cannot run out and the error code can be ignored.
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      (void)ec;
      return Text(buf, end);
    }
    Text operator()(const Text& t) const { return t; }
  };
  return std::visit(Visit{}, v);
}

Text Trim(const Text& t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == u' ') ++b;
  while (e > b && t[e - 1] == u' ') --e;
  return t.substr(b, e - b);
}

Text Trim(Text&& t) {
  // The tail is cut first, so that erasing the front has fewer units to move. A text of spaces
  // only is emptied by the first erase, and the second then has nothing to remove.
  const std::size_t e = t.find_last_not_of(u' ');
  t.erase(e == Text::npos ? 0 : e + 1);
  t.erase(0, t.find_first_not_of(u' '));
  return std::move(t);
}

namespace {
// Case folding for the text comparison: ASCII and the Latin-1 letters, which
// is what a separator search needs; other characters compare as they are.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xD7 is the multiplication sign; adding 32 would make it equal to the division sign at 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}
}  // namespace

Text UCase(const Text& t) {
  Text out(t);
  UpperCaseInPlace(out.data(), out.size());
  return out;
}

std::int64_t InStrText(const Text& text, const Text& what) {
  if (what.empty()) return 1;
  if (what.size() > text.size()) return 0;
  // The loop bound keeps text[i + k] inside the text. Searching "a, B" for "b" matches at index 3
  // and returns 4.
  for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && Fold(text[i + k]) == Fold(what[k])) ++k;
    if (k == what.size()) return static_cast<std::int64_t>(i) + 1;
  }
  return 0;
}

}  // namespace rt
