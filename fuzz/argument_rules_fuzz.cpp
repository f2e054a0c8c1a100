// The component shell's argument rules on every variant shape a client can
// build: values of every type, references to them and to nothing, variants
// by reference in chains and loops. Each read gives the value or raises 13,
// 6 or 7, ends, and leaves every text and object reference as it found it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "library/argument_rules.h"
#include "tests/automation_model/variant_model.h"

namespace {

using namespace variant_model;
using Rules = pik::ArgumentRules<Ops>;

// One entry is drawn per pool variant, then used by value or by reference. kEmpty and kNull have
// no slot in Targets, so a reference to either comes out null.
constexpr VarType kTypes[] = {kEmpty, kNull,    kI2,      kI4, kR4,  kR8,  kCy,  kDate, kBstr, kDispatch, kError,
                              kBool,  kVariant, kUnknown, kI1, kUI1, kUI2, kUI4, kI8,   kUI8,  kInt,      kUInt};
// Indexes 0 to 3 name slots; the index 4 itself is drawn later to mean a null reference.
constexpr std::size_t kPool = 4;
constexpr std::size_t kMaxText = 12;

// What references may point at, one slot of each kind per pool entry.
struct Targets {
  // Signed and unsigned types of one width share a slot, and so do other types stored at that
  // width, such as kBool in i2 and kCy in i8.
  std::array<std::int8_t, kPool> i1{};
  std::array<std::int16_t, kPool> i2{};
  std::array<std::int32_t, kPool> i4{};
  std::array<std::int64_t, kPool> i8{};
  std::array<float, kPool> r4{};
  std::array<double, kPool> r8{};
  std::array<Bstr, kPool> bstr{};
  // Plain pointers that add no reference, so an object's count moves only when a read takes one.
  std::array<Object*, kPool> object{};
};

// The slot must have the width of the type, because a read through the reference uses that type.
// For kVariant the result is a pool entry, possibly the referring one itself, which is how chains
// and loops arise.
void* Slot(Targets& t, VarType base, std::size_t i, std::array<Variant, kPool>& pool) {
  switch (base) {
    case kI1:
    case kUI1: return &t.i1[i];
    case kI2:
    case kUI2:
    case kBool: return &t.i2[i];
    case kI4:
    case kUI4:
    case kInt:
    case kUInt:
    case kError: return &t.i4[i];
    case kI8:
    case kUI8:
    case kCy: return &t.i8[i];
    case kR4: return &t.r4[i];
    case kR8:
    case kDate: return &t.r8[i];
    case kBstr: return &t.bstr[i];
    case kDispatch:
    case kUnknown: return &t.object[i];
    case kVariant: return &pool[i];
    default: return nullptr;
  }
}

int Raised(const rt::Error& e) {
  const int n = e.Number();
  FUZZ_CHECK(n == rt::err::kTypeMismatch || n == rt::err::kOverflow || n == rt::err::kOutOfMemory);
  return n;
}

// The value a shape stands for, when it is a 16-bit integer or a text.
const Variant* Resolved(const Variant& v) {
  // Follows one step at most. A variant reference to null or to a second variant reference gives
  // nullptr: if pool[0] refers to pool[1], itself a variant reference, nothing is resolved. The
  // result may still be a typed reference such as kByRef | kI2.
  const Variant* p = &v;
  if (p->vt == (kByRef | kVariant)) {
    if (!p->variantRef || p->variantRef->vt == (kByRef | kVariant)) return nullptr;
    p = p->variantRef;
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::array<Object, kPool> objects;
  Targets t;
  std::vector<Bstr> texts;
  for (std::size_t i = 0; i < kPool; ++i) {
    t.i1[i] = in.ConsumeIntegral<std::int8_t>();
    t.i2[i] = in.ConsumeIntegral<std::int16_t>();
    t.i4[i] = in.ConsumeIntegral<std::int32_t>();
    t.i8[i] = in.ConsumeIntegral<std::int64_t>();
    t.r4[i] = in.ConsumeFloatingPoint<float>();
    t.r8[i] = in.ConsumeFloatingPoint<double>();
    // Slots left without a text stay null, so null texts are read as well.
    if (in.ConsumeBool()) {
      const std::string s = in.ConsumeRandomLengthString(kMaxText);
      t.bstr[i] = AllocText(rt::Text(s.begin(), s.end()));
      // Variants only borrow these pointers, and several may share one; this list is what frees
      // each once.
      texts.push_back(t.bstr[i]);
    }
    t.object[i] = in.ConsumeBool() ? &objects[i] : nullptr;
  }

  std::array<Variant, kPool> pool;
  for (std::size_t i = 0; i < kPool; ++i) {
    Variant& v = pool[i];
    const VarType base = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)];
    const bool byRef = in.ConsumeBool();
    const std::size_t target = in.ConsumeIntegralInRange<std::size_t>(0, kPool);  // kPool: nothing
    if (byRef) {
      v.vt = static_cast<VarType>(kByRef | base);
      // The target may be a pool entry not yet filled. Its address is already fixed, and no
      // variant is read before the loop ends.
      v.byref = target < kPool ? Slot(t, base, target, pool) : nullptr;
      continue;
    }
    v.vt = base == kVariant ? kEmpty : base;  // a variant by value holds a value
    switch (base) {
      case kI1:
      case kUI1: v.i1 = t.i1[i]; break;
      case kI2:
      case kUI2:
      case kBool: v.i2 = t.i2[i]; break;
      case kI4:
      case kUI4:
      case kInt:
      case kUInt:
      case kError: v.i4 = t.i4[i]; break;
      case kI8:
      case kUI8:
      case kCy: v.i8 = t.i8[i]; break;
      case kR4: v.r4 = t.r4[i]; break;
      case kR8:
      case kDate: v.r8 = t.r8[i]; break;
      case kBstr: v.bstr = t.bstr[i]; break;
      case kDispatch:
      case kUnknown: v.object = t.object[i]; break;
      default: break;
    }
  }

  // Taken after the input's own texts are allocated, so a difference at the end can come only from
  // the reads.
  const std::int64_t liveBefore = LiveTexts();
  for (const Variant& arg : pool) {
    const Variant* value = Resolved(arg);
    const bool refersToNothing = value && (value->vt & kByRef) && value->byref == nullptr;
    try {
      const rt::Int16 got = Rules::Int16(arg);
      // A read may succeed only on a resolved shape with something behind it; longer chains, loops
      // and null references must raise. A broken check aborts rather than throws, so the catch
      // below cannot hide it.
      FUZZ_CHECK(value && !refersToNothing);
      if (value->vt == kI2) FUZZ_CHECK(got == value->i2);
      if (value->vt == (kByRef | kI2)) FUZZ_CHECK(got == *static_cast<std::int16_t*>(value->byref));
      if (value->vt == kBstr) FUZZ_CHECK(got == rt::TextToInt16(TextOf(value->bstr)));
    } catch (const rt::Error& e) {
      Raised(e);
      // A plain 16-bit value needs no conversion, so raising even a permitted number is a finding.
      if (value && value->vt == kI2) FUZZ_CHECK(false);
    }
    try {
      const rt::Text got = Rules::Text(arg);
      FUZZ_CHECK(value && !refersToNothing);
      if (value->vt == kBstr) FUZZ_CHECK(got == TextOf(value->bstr));
      if (value->vt == (kByRef | kBstr)) FUZZ_CHECK(got == TextOf(*static_cast<Bstr*>(value->byref)));
    } catch (const rt::Error& e) {
      Raised(e);
      // Holds for a null text by value too: it must read as TextOf gives it, without an error.
      if (value && value->vt == kBstr) FUZZ_CHECK(false);
    }
    try {
      Object* got = Rules::Object(arg);
      FUZZ_CHECK(value && !refersToNothing);
      if (got) {
        // One reference is the object's own and one belongs to the caller. Releasing the latter
        // brings the count back to the 1 checked at the end.
        FUZZ_CHECK(got->Refs() >= 2);
        got->Release();
      }
    } catch (const rt::Error& e) {
      Raised(e);
    }
  }
  // Every copy the reads made is gone, and every object has its one reference.
  FUZZ_CHECK(LiveTexts() == liveBefore);
  for (const Object& o : objects) FUZZ_CHECK(o.Refs() == 1);
  // Freed only after the LiveTexts comparison, since liveBefore counted these texts.
  for (Bstr b : texts) FreeText(b);
  return 0;
}
