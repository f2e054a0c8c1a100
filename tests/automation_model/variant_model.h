// A small portable model of automation variants: the shapes a client can
// pass to the component shell (every value type, by value and by
// reference, a reference to a variant, null references, references that
// loop), and the platform's two operations the shell calls on them, the
// copy out of a reference and the type change, for those shapes. It lets
// the shell's argument rules (library/argument_rules.h) run on Linux.
// Type tags and result codes carry automation's numbers.
#pragma once

#include <cstdint>

#include "runtime/rt.h"

namespace variant_model {

using VarType = std::uint16_t;
inline constexpr VarType kEmpty = 0, kNull = 1, kI2 = 2, kI4 = 3, kR4 = 4, kR8 = 5, kCy = 6, kDate = 7, kBstr = 8,
                         kDispatch = 9, kError = 10, kBool = 11, kVariant = 12, kUnknown = 13, kI1 = 16, kUI1 = 17,
                         kUI2 = 18, kUI4 = 19, kI8 = 20, kUI8 = 21, kInt = 22, kUInt = 23, kArray = 0x2000,
                         kByRef = 0x4000;

using Result = std::int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kTypeMismatch = static_cast<Result>(0x80020005u);
inline constexpr Result kBadVarType = static_cast<Result>(0x80020008u);
inline constexpr Result kOverflow = static_cast<Result>(0x8002000Au);
inline constexpr Result kOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kInvalidArg = static_cast<Result>(0x80070057u);

// An object with a reference count.
class Object {
 public:
  void AddRef() { ++refs_; }
  void Release() { --refs_; }
  int Refs() const { return refs_; }

 private:
  int refs_ = 1;
};

// A text as automation holds it: counted 16-bit units; null is empty.
using Bstr = char16_t*;
Bstr AllocText(const rt::Text& text);
void FreeText(Bstr b);
rt::Text TextOf(Bstr b);
// Texts allocated and not yet freed, to show that nothing leaks.
std::int64_t LiveTexts();

struct Variant {
  VarType vt = kEmpty;
  union {
    std::int8_t i1;
    std::uint8_t ui1;
    std::int16_t i2;  // also a Boolean
    std::uint16_t ui2;
    std::int32_t i4;  // also an error code
    std::uint32_t ui4;
    std::int64_t i8;  // also currency, in units of 1/10,000
    std::uint64_t ui8;
    float r4;
    double r8;
    Bstr bstr;
    Object* object;
    void* byref;
    Variant* variantRef;
  };
  Variant() : ui8(0) {}
};

void Clear(Variant& v);

// A variant cleared when it goes.
class Owned {
 public:
  Owned() = default;
  ~Owned() { Clear(v_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Variant* Get() { return &v_; }

 private:
  Variant v_;
};

// The value out of any reference into `out` (cleared first); a text is
// copied, an object gains a reference. Like the platform's, it follows
// the pointer it is given without asking whether it points anywhere.
Result CopyIndirect(Variant& out, const Variant& in);
// Converts a value (not a reference) in place to a 16-bit integer or a
// text: integers and reals range-checked (reals round half to even),
// Booleans as -1 and 0 ("True" and "False" as text), empty as 0 or the
// empty text; null, errors, objects and arrays do not convert.
Result ChangeType(Variant& v, VarType to);

// The operations the shell's argument rules ask for.
struct Ops {
  using Variant = variant_model::Variant;
  using Owned = variant_model::Owned;
  static constexpr VarType kI2 = variant_model::kI2, kBstr = variant_model::kBstr,
                           kDispatch = variant_model::kDispatch, kUnknown = variant_model::kUnknown;
  static constexpr Result kOverflow = variant_model::kOverflow, kOutOfMemory = variant_model::kOutOfMemory;
  static VarType Type(const Variant& v) { return v.vt; }
  static bool IsByRef(const Variant& v) { return (v.vt & kByRef) != 0; }
  static bool IsVariantRef(const Variant& v) { return v.vt == (kByRef | kVariant); }
  static bool RefersToNothing(const Variant& v) { return v.byref == nullptr; }
  static const Variant* Referenced(const Variant& v) { return v.variantRef; }
  static Result CopyIndirect(Variant& out, const Variant& v) { return variant_model::CopyIndirect(out, v); }
  static Result ChangeType(Variant& v, VarType to) { return variant_model::ChangeType(v, to); }
  static std::int16_t I2(const Variant& v) { return v.i2; }
  static rt::Text TextOf(const Variant& v) { return variant_model::TextOf(v.bstr); }
  static variant_model::Object* Object(const Variant& v) { return v.object; }
};

}  // namespace variant_model
