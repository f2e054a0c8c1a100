// The owner of a VARIANT, cleared on destruction and before it is filled
// again.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <new>

#include "platform/win32/unique_bstr.h"

namespace win32 {

class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  ~UniqueVariant() { VariantClear(&v_); }
  UniqueVariant(UniqueVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  UniqueVariant& operator=(UniqueVariant&& o) noexcept {
    if (this != &o) {
      VariantClear(&v_);
      v_ = o.v_;
      VariantInit(&o.v_);
    }
    return *this;
  }
  // A copy holds texts and references of its own; std::bad_alloc when
  // the copy cannot be made.
  UniqueVariant(const UniqueVariant& o) : UniqueVariant() { CopyFrom(o.v_); }
  UniqueVariant& operator=(const UniqueVariant& o) {
    if (this != &o) CopyFrom(o.v_);
    return *this;
  }

  static UniqueVariant I2(SHORT value) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_I2;
    V_I2(&x.v_) = value;
    return x;
  }
  static UniqueVariant I4(LONG value) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_I4;
    V_I4(&x.v_) = value;
    return x;
  }
  static UniqueVariant R8(double value) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_R8;
    V_R8(&x.v_) = value;
    return x;
  }
  static UniqueVariant Bool(bool value) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_BOOL;
    V_BOOL(&x.v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
  }
  // Takes over the BSTR.
  static UniqueVariant Text(UniqueBstr text) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_BSTR;
    V_BSTR(&x.v_) = text.Detach();
    return x;
  }
  // Holds its own reference to the object.
  static UniqueVariant Object(IDispatch* object) {
    UniqueVariant x;
    V_VT(&x.v_) = VT_DISPATCH;
    V_DISPATCH(&x.v_) = object;
    if (object) object->AddRef();
    return x;
  }
  // An optional argument left out.
  static UniqueVariant Missing() {
    UniqueVariant x;
    V_VT(&x.v_) = VT_ERROR;
    V_ERROR(&x.v_) = DISP_E_PARAMNOTFOUND;
    return x;
  }
  // A copy of `from`, as the copy constructor makes it.
  static UniqueVariant Copy(const VARIANT& from) {
    UniqueVariant x;
    x.CopyFrom(from);
    return x;
  }

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARTYPE Type() const { return V_VT(&v_); }
  // The address that a call fills; what was held is cleared first.
  VARIANT* Out() {
    VariantClear(&v_);
    return &v_;
  }
  // Gives the value away, e.g. to an [out, retval] argument.
  VARIANT Detach() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  void CopyFrom(const VARIANT& from) {
    if (FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&from)))) throw std::bad_alloc();
  }
  VARIANT v_;
};

}  // namespace win32
