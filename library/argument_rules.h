// How the component shell reads a member's argument from a variant: which
// shapes it takes, by value and by reference, and which error each other
// shape raises. Written once over the platform's variant operations, so
// that the same rules are tried on every shape a client can build, also
// where the platform is not at hand.
//
// `Ops` supplies, as static members:
//   Variant, and Owned: a variant cleared when it goes (Get() gives it)
//   Type(v)               the type tag
//   IsByRef(v), IsVariantRef(v), RefersToNothing(v)
//   Referenced(v)         the variant a variant-by-reference refers to
//   CopyIndirect(out, v)  the value, copied out of any reference (HRESULT)
//   ChangeType(v, type)   converted in place (HRESULT)
//   I2(v), TextOf(v), Object(v)   the value of a variant of that type
//   kI2, kBstr, kDispatch, kUnknown; kOverflow, kOutOfMemory (HRESULTs)
#pragma once

#include "runtime/rt.h"

namespace pik {

template <class Ops>
class ArgumentRules {
 public:
  using Variant = typename Ops::Variant;

  // A 16-bit integer; a text is read as a number the way the core reads one.
  static rt::Int16 Int16(const Variant& arg) {
    typename Ops::Owned h;
    Value(arg, *h.Get());
    if (Ops::Type(*h.Get()) == Ops::kBstr) return rt::TextToInt16(Ops::TextOf(*h.Get()));
    if (Ops::Type(*h.Get()) != Ops::kI2) Convert(*h.Get(), Ops::kI2);
    return Ops::I2(*h.Get());
  }

  static rt::Text Text(const Variant& arg) {
    typename Ops::Owned h;
    Value(arg, *h.Get());
    if (Ops::Type(*h.Get()) != Ops::kBstr) Convert(*h.Get(), Ops::kBstr);
    return Ops::TextOf(*h.Get());
  }

  // An object reference or none, with a reference of the caller's own.
  static auto Object(const Variant& arg) {
    typename Ops::Owned h;
    Value(arg, *h.Get());
    const auto type = Ops::Type(*h.Get());
    if (type != Ops::kDispatch && type != Ops::kUnknown) rt::Raise(rt::err::kTypeMismatch);
    auto* object = Ops::Object(*h.Get());
    if (object) object->AddRef();  // the copy's reference goes with it
    return object;
  }

 private:
  // The value itself, copied into `out`. A variant by reference refers to a
  // value, which may itself be held by reference, but never to another
  // variant by reference: such a chain is no argument (and could loop back
  // on itself). A reference to nothing is no argument either.
  static void Value(const Variant& arg, Variant& out) {
    const Variant* v = &arg;
    if (Ops::IsVariantRef(*v)) {
      if (Ops::RefersToNothing(*v)) rt::Raise(rt::err::kTypeMismatch);
      v = Ops::Referenced(*v);
      if (Ops::IsVariantRef(*v)) rt::Raise(rt::err::kTypeMismatch);
    }
    if (Ops::IsByRef(*v) && Ops::RefersToNothing(*v)) rt::Raise(rt::err::kTypeMismatch);
    if (Ops::CopyIndirect(out, *v) < 0) rt::Raise(rt::err::kTypeMismatch);
  }

  static void Convert(Variant& v, decltype(Ops::kI2) type) {
    const auto hr = Ops::ChangeType(v, type);
    if (hr >= 0) return;
    if (hr == Ops::kOverflow) rt::Raise(rt::err::kOverflow);
    if (hr == Ops::kOutOfMemory) rt::Raise(rt::err::kOutOfMemory);
    rt::Raise(rt::err::kTypeMismatch);
  }
};

}  // namespace pik
