// The runtime's conversions on any text: numbers read from text or refused
// with 13 or 6, the same number the same way at every width, integers back
// to text and again, trimming, upper case, the text search, UTF-8 both ways.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "runtime/rt.h"

namespace {

template <class F>
auto Try(F&& f) -> std::optional<decltype(f())> {
  try {
    return f();
  } catch (const rt::Error& e) {
    FUZZ_CHECK(e.Number() == rt::err::kTypeMismatch || e.Number() == rt::err::kOverflow);
    return std::nullopt;
  }
}

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}

rt::Text Units(const std::string& bytes) {
  rt::Text t;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    t.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return t;
}

bool HasLoneSurrogate(const rt::Text& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= 0xD800 && t[i] <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (t[i] >= 0xD800 && t[i] <= 0xDFFF) return true;
  }
  return false;
}

// Whether `at` falls between the two halves of a surrogate pair.
bool InsidePair(const rt::Text& t, std::size_t at) {
  return at > 0 && at < t.size() && t[at - 1] >= 0xD800 && t[at - 1] <= 0xDBFF && t[at] >= 0xDC00 &&
         t[at] <= 0xDFFF;
}

void Numbers(const rt::Text& t) {
  const auto single = Try([&] { return rt::TextToSingle(t); });
  const auto wide = Try([&] { return rt::TextToLong(t); });
  const auto narrow = Try([&] { return rt::TextToInt16(t); });
  // One grammar: a text that is no number is refused alike at every width.
  const int eSingle = ErrorNumber([&] { rt::TextToSingle(t); });
  const int eLong = ErrorNumber([&] { rt::TextToLong(t); });
  const int eShort = ErrorNumber([&] { rt::TextToInt16(t); });
  FUZZ_CHECK((eSingle == rt::err::kTypeMismatch) == (eLong == rt::err::kTypeMismatch));
  FUZZ_CHECK((eLong == rt::err::kTypeMismatch) == (eShort == rt::err::kTypeMismatch));
  if (single) FUZZ_CHECK(std::isfinite(*single));
  if (narrow) FUZZ_CHECK(wide && *wide == *narrow);
  if (wide && !narrow) FUZZ_CHECK(eShort == rt::err::kOverflow && (*wide < -32768 || *wide > 32767));
  if (wide) {
    // Back to text and read again: the same number.
    const rt::Text back = rt::IntToText(*wide);
    FUZZ_CHECK(rt::TextToLong(back) == *wide);
    if (single) FUZZ_CHECK(std::fabs(static_cast<double>(*single) - *wide) <= 0.5 + std::fabs(*single) * 1e-6);
  }
  if (narrow) FUZZ_CHECK(rt::CInt16(rt::Variant(t)) == *narrow);
}

void Texts(const rt::Text& t) {
  const rt::Text trimmed = rt::Trim(t);
  FUZZ_CHECK(trimmed.empty() || (trimmed.front() != u' ' && trimmed.back() != u' '));
  FUZZ_CHECK(t.find(trimmed) != rt::Text::npos);
  FUZZ_CHECK(rt::Trim(trimmed) == trimmed);

  const rt::Text upper = rt::UCase(t);
  FUZZ_CHECK(upper.size() == t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= u'a' && t[i] <= u'z') FUZZ_CHECK(upper[i] == t[i] - u'a' + u'A');
    else if (t[i] < 0x80) FUZZ_CHECK(upper[i] == t[i]);
  }
  FUZZ_CHECK(rt::UCase(upper) == upper);

  // A text is found where it stands, in any letter case of ASCII.
  if (t.size() >= 2) {
    // The part's ends are moved off the inside of a surrogate pair, which
    // upper-cases as one character and never as its halves.
    std::size_t from = t.size() / 3, end = from + t.size() / 2;
    if (InsidePair(t, from)) --from;
    if (InsidePair(t, end)) ++end;
    const std::size_t len = end - from;
    const rt::Text part = t.substr(from, len);
    const std::int64_t at = rt::InStrText(t, part);
    FUZZ_CHECK(at >= 1 && static_cast<std::size_t>(at) <= from + 1);
    FUZZ_CHECK(rt::InStrText(upper, rt::UCase(part)) >= 1);
  }
  FUZZ_CHECK(rt::InStrText(t, t + u"x") == 0);

  // UTF-8: the length first, then exactly that many bytes; a text without
  // a lone surrogate comes back unit for unit.
  const std::string utf8 = rt::ToUtf8(t);
  FUZZ_CHECK(utf8.size() == rt::Utf8Length(t));
  if (!HasLoneSurrogate(t)) FUZZ_CHECK(rt::FromUtf8(utf8) == t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool asUnits = in.ConsumeBool();
  const double d = in.ConsumeFloatingPoint<double>();
  const std::int32_t l = in.ConsumeIntegral<std::int32_t>();
  const std::string raw = in.ConsumeRemainingBytesAsString();

  // Bytes as UTF-8: valid forms come back byte for byte.
  const rt::Text decoded = rt::FromUtf8(raw);
  FUZZ_CHECK(decoded.size() <= raw.size());
  const rt::Text t = asUnits ? Units(raw) : decoded;
  Numbers(t);
  Texts(t);

  // Variants as the bag and access by name pass them.
  const auto fromDouble = Try([&] { return rt::CInt16(rt::Variant(d)); });
  if (fromDouble) FUZZ_CHECK(std::fabs(*fromDouble - d) <= 0.5);
  else FUZZ_CHECK(!(std::fabs(d) <= 32767.5));
  const auto fromLong = Try([&] { return rt::CInt16(rt::Variant(l)); });
  FUZZ_CHECK(fromLong.has_value() == (l >= -32768 && l <= 32767));
  FUZZ_CHECK(rt::TextToLong(rt::CStr(rt::Variant(l))) == l);
  if (std::isfinite(d)) {
    const rt::Text text = rt::CStr(rt::Variant(d));
    const auto back = Try([&] { return rt::TextToSingle(text); });
    if (std::fabs(d) <= std::numeric_limits<float>::max()) FUZZ_CHECK(back.has_value());
  }
  return 0;
}
