/*
 * Implements the counted texts, the copy out of a reference and the conversion to a 16-bit integer
 * or a text. CopyIndirect turns a variant of either form into a value that owns its text or object
 * reference; ChangeType then converts such a value in place, and Clear gives back what it owns.
 * Variant has no destructor, so ownership moves by plain assignment and each owning variant needs
 * one Clear. Both operations report failure by result code and share the count of live texts.
 */
#include "tests/automation_model/variant_model.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace variant_model {

namespace {

std::int64_t liveTexts = 0;
constexpr double kCurrencyScale = 10000;

// The length is kept in front of the units, as automation keeps it.
struct TextHead {
  // In char16_t units, without the terminator, so a text may hold zero units of its own.
  std::size_t length;
};

// The fraction is measured from the floor, which also serves negatives: 2.5 gives 2 and 3.5 gives
// 4, while -2.5 has floor -3, which is odd, and so gives -2.
double RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double d = v - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

Result ToI2(double v, Variant& out) {
  const double r = RoundHalfEven(v);
  // The range is tested after rounding: 32767.4 fits, 32767.5 becomes 32768 and overflows. The
  // negated form also refuses NaN, for which both comparisons are false.
  if (!(r >= std::numeric_limits<std::int16_t>::min() && r <= std::numeric_limits<std::int16_t>::max()))
    return kOverflow;
  out.vt = kI2;
  out.i2 = static_cast<std::int16_t>(r);
  return kOk;
}

Result ToI2(long double v, Variant& out) { return ToI2(static_cast<double>(v), out); }

// Widens byte by byte, which is right only for ASCII; the callers pass digits, signs and fixed
// words.
Result ToText(const std::string& s, Variant& out) {
  out.vt = kBstr;
  out.bstr = AllocText(rt::Text(s.begin(), s.end()));
  return kOk;
}

std::string RealText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

Bstr AllocText(const rt::Text& text) {
  // One block holds head, units and terminator, and the caller gets the address of the units.
  // FreeText and TextOf step back one head from it, so they accept only pointers made here, or
  // null.
  void* block = ::operator new(sizeof(TextHead) + (text.size() + 1) * sizeof(char16_t));
  auto* head = static_cast<TextHead*>(block);
  head->length = text.size();
  auto* units = reinterpret_cast<char16_t*>(head + 1);
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = u'\0';
  ++liveTexts;
  return units;
}

void FreeText(Bstr b) {
  if (b == nullptr) return;
  --liveTexts;
  ::operator delete(reinterpret_cast<TextHead*>(b) - 1);
}

rt::Text TextOf(Bstr b) {
  if (b == nullptr) return {};
  return rt::Text(b, (reinterpret_cast<TextHead*>(b) - 1)->length);
}

std::int64_t LiveTexts() { return liveTexts; }

void Clear(Variant& v) {
  // A by-reference tag matches neither test, so what a reference points to is left alone.
  // Resetting the tag and payload afterwards keeps a second Clear from freeing again.
  if (v.vt == kBstr) FreeText(v.bstr);
  if ((v.vt == kDispatch || v.vt == kUnknown) && v.object) v.object->Release();
  v.vt = kEmpty;
  v.ui8 = 0;
}

Result CopyIndirect(Variant& out, const Variant& in) {
  // Happens before `in` is read, so `out` must not be `in` or anything it refers to.
  Clear(out);
  if ((in.vt & kArray) != 0) return kInvalidArg;  // no arrays in this model
  if ((in.vt & kByRef) == 0) {
    // This copies the raw pointer; the next two lines give `out` its own text or reference,
    // without which both variants would release the same one.
    out = in;
    if (in.vt == kBstr) out.bstr = in.bstr ? AllocText(TextOf(in.bstr)) : nullptr;
    if ((in.vt == kDispatch || in.vt == kUnknown) && in.object) in.object->AddRef();
    return kOk;
  }
  const VarType base = static_cast<VarType>(in.vt & ~kByRef);
  Variant v;
  v.vt = base;
  switch (base) {
    case kVariant:
      // A reference to a variant refers to a value, never to another
      // reference to a variant.
      if (in.variantRef->vt == (kByRef | kVariant)) return kInvalidArg;
      // Recurses only once, as the check above has refused a further variant reference. The inner
      // variant may still be a reference to a plain value, such as an int16.
      return CopyIndirect(out, *in.variantRef);
    case kI1: v.i1 = *static_cast<std::int8_t*>(in.byref); break;
    case kUI1: v.ui1 = *static_cast<std::uint8_t*>(in.byref); break;
    case kI2:
    case kBool: v.i2 = *static_cast<std::int16_t*>(in.byref); break;
    case kUI2: v.ui2 = *static_cast<std::uint16_t*>(in.byref); break;
    case kI4:
    case kInt:
    case kError: v.i4 = *static_cast<std::int32_t*>(in.byref); break;
    case kUI4:
    case kUInt: v.ui4 = *static_cast<std::uint32_t*>(in.byref); break;
    case kI8:
    case kCy: v.i8 = *static_cast<std::int64_t*>(in.byref); break;
    case kUI8: v.ui8 = *static_cast<std::uint64_t*>(in.byref); break;
    case kR4: v.r4 = *static_cast<float*>(in.byref); break;
    case kR8:
    case kDate: v.r8 = *static_cast<double*>(in.byref); break;
    case kBstr: {
      Bstr b = *static_cast<Bstr*>(in.byref);
      v.bstr = b ? AllocText(TextOf(b)) : nullptr;
      break;
    }
    case kDispatch:
    case kUnknown:
      v.object = *static_cast<Object**>(in.byref);
      if (v.object) v.object->AddRef();
      break;
    default: return kBadVarType;
  }
  // Reached only on success; after a failure `out` stays empty from the Clear at the top.
  out = v;
  return kOk;
}

Result ChangeType(Variant& v, VarType to) {
  if (v.vt == to) return kOk;
  if (to != kI2 && to != kBstr) return kTypeMismatch;
  if ((v.vt & (kByRef | kArray)) != 0) return kTypeMismatch;
  Variant out;
  Result r = kOk;
  const bool text = to == kBstr;
  switch (v.vt) {
    case kEmpty: r = text ? ToText("", out) : ToI2(0.0, out); break;
    case kI1: r = text ? ToText(std::to_string(v.i1), out) : ToI2(static_cast<double>(v.i1), out); break;
    case kUI1: r = text ? ToText(std::to_string(v.ui1), out) : ToI2(static_cast<double>(v.ui1), out); break;
    // No integer branch is needed: kI2 to kI2 returned at the top, so the target here is a text.
    case kI2: r = ToText(std::to_string(v.i2), out); break;
    case kUI2: r = text ? ToText(std::to_string(v.ui2), out) : ToI2(static_cast<double>(v.ui2), out); break;
    case kI4:
    case kInt: r = text ? ToText(std::to_string(v.i4), out) : ToI2(static_cast<double>(v.i4), out); break;
    case kUI4:
    case kUInt: r = text ? ToText(std::to_string(v.ui4), out) : ToI2(static_cast<double>(v.ui4), out); break;
    case kI8: r = text ? ToText(std::to_string(v.i8), out) : ToI2(static_cast<long double>(v.i8), out); break;
    case kUI8: r = text ? ToText(std::to_string(v.ui8), out) : ToI2(static_cast<long double>(v.ui8), out); break;
    case kR4: r = text ? ToText(RealText(v.r4), out) : ToI2(static_cast<double>(v.r4), out); break;
    case kR8:
    case kDate: r = text ? ToText(RealText(v.r8), out) : ToI2(v.r8, out); break;
    case kCy:
      // An i8 of 25000 is 2.5: "2.5" as a text, 2 as an integer.
      r = text ? ToText(RealText(static_cast<double>(v.i8) / kCurrencyScale), out)
               : ToI2(static_cast<long double>(v.i8) / kCurrencyScale, out);
      break;
    case kBool:
      if (text) r = ToText(v.i2 != 0 ? "True" : "False", out);
      else out.vt = kI2, out.i2 = v.i2 != 0 ? -1 : 0;
      break;
    default: r = kTypeMismatch;  // null, errors, objects, texts to numbers (read by the shell itself)
  }
  // On failure `v` is still untouched and keeps its old value. On success the old content is
  // released first, then `out` hands over its text.
  if (r != kOk) return r;
  Clear(v);
  v = out;
  return kOk;
}

}  // namespace variant_model
