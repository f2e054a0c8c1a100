/*
 * Carries values between VARIANTs and the core's own types, and core errors out to COM callers.
 * Arguments pass through ArgumentRules, bound here to the real variant calls, and come back as
 * core values or raise a core error. ToVariant writes results the other way. ReportError leaves a
 * raised error as the thread's error object, from which FillExcepInfo can fill a dispatch caller's
 * EXCEPINFO.
 */
#include "dispatch_args.h"

#include <cstring>

#include "library/argument_rules.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_variant.h"

namespace pik {

namespace {

using win32::ComPtr;

// The platform's variant operations, for the shell's argument rules.
struct VariantOps {
  using Variant = VARIANT;
  using Owned = win32::UniqueVariant;
  static constexpr VARTYPE kI2 = VT_I2, kBstr = VT_BSTR, kDispatch = VT_DISPATCH, kUnknown = VT_UNKNOWN;
  static constexpr HRESULT kOverflow = DISP_E_OVERFLOW, kOutOfMemory = E_OUTOFMEMORY;
  static VARTYPE Type(const VARIANT& v) { return V_VT(&v); }
  static bool IsByRef(const VARIANT& v) { return (V_VT(&v) & VT_BYREF) != 0; }
  // The whole tag is compared, not single bits: an array of variants by reference also carries
  // VT_ARRAY and must not be followed as one variant.
  static bool IsVariantRef(const VARIANT& v) { return V_VT(&v) == (VT_BYREF | VT_VARIANT); }
  static bool RefersToNothing(const VARIANT& v) { return V_BYREF(&v) == nullptr; }
  static const VARIANT* Referenced(const VARIANT& v) { return V_VARIANTREF(&v); }
  static HRESULT CopyIndirect(VARIANT& out, const VARIANT& v) {
    return VariantCopyInd(&out, const_cast<VARIANT*>(&v));
  }
  static HRESULT ChangeType(VARIANT& v, VARTYPE type) { return VariantChangeType(&v, &v, 0, type); }
  static SHORT I2(const VARIANT& v) { return V_I2(&v); }
  static rt::Text TextOf(const VARIANT& v) { return FromBstr(V_BSTR(&v)); }
  // Rules::Object lets only the two object types through to here, so whatever is not VT_DISPATCH
  // is VT_UNKNOWN.
  static IUnknown* Object(const VARIANT& v) { return V_VT(&v) == VT_DISPATCH ? V_DISPATCH(&v) : V_UNKNOWN(&v); }
};
using Rules = ArgumentRules<VariantOps>;

}  // namespace

BSTR ToBstr(const rt::Text& text) {
  // The length is passed explicitly, so a text with a NUL inside is copied whole.
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  if (!b) rt::Raise(rt::err::kOutOfMemory);
  return b;
}

rt::Text FromBstr(BSTR b) {
  // By convention a null BSTR is an empty string.
  if (!b) return {};
  return rt::Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

rt::Int16 ArgInt16(const VARIANT& arg) { return Rules::Int16(arg); }

rt::Text ArgText(const VARIANT& arg) { return Rules::Text(arg); }

IUnknown* ArgObject(const VARIANT& arg) { return Rules::Object(arg); }

rt::Variant ArgStored(control::StoredType type, const VARIANT& arg) {
  if (type == control::StoredType::kText) return ArgText(arg);
  return ArgInt16(arg);
}

void ToVariant(const rt::Variant& in, VARIANT& out) {
  struct Visit {
    VARIANT& out;
    void operator()(rt::Empty) const { V_VT(&out) = VT_EMPTY; }
    void operator()(rt::Int16 i) const {
      V_VT(&out) = VT_I2;
      V_I2(&out) = i;
    }
    void operator()(std::int32_t i) const {
      V_VT(&out) = VT_I4;
      V_I4(&out) = i;
    }
    void operator()(double d) const {
      V_VT(&out) = VT_R8;
      V_R8(&out) = d;
    }
    void operator()(const rt::Text& t) const {
      // The pointer is set before the tag: if ToBstr raises, the variant is not yet marked as a
      // string that a later clear would free.
      V_BSTR(&out) = ToBstr(t);
      V_VT(&out) = VT_BSTR;
    }
  };
  std::visit(Visit{out}, in);
}

HRESULT ErrorHresult(std::int32_t number) {
  // Error 13 becomes 0x800A000D. The mask keeps a negative or large number from spilling into the
  // upper half.
  return static_cast<HRESULT>(0x800A0000u + (static_cast<std::uint32_t>(number) & 0xFFFFu));
}

HRESULT ReportError(const rt::Error& e, const wchar_t* source, REFIID iid) noexcept {
  // Out of memory is the platform's own code, so that callers that map
  // HRESULTs to messages say so; and publishing the text needs the heap,
  // so a failure there still answers without throwing across the boundary.
  const HRESULT hr = e.Number() == rt::err::kOutOfMemory ? E_OUTOFMEMORY : ErrorHresult(e.Number());
  try {
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.Out()))) {
      rt::Text d = e.Description();
      // SetDescription reads up to a NUL, so one is added to this local copy of the text.
      d.push_back(u'\0');
      create->SetDescription(reinterpret_cast<LPOLESTR>(d.data()));
      create->SetSource(const_cast<LPOLESTR>(source));
      create->SetGUID(iid);
      ComPtr<IErrorInfo> info;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.OutVoid()))) SetErrorInfo(0, info.Get());
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return hr;
}

void FillExcepInfo(HRESULT hr, EXCEPINFO* info) {
  if (!info) return;
  // Zeroing first leaves the strings null when no error info is found.
  std::memset(info, 0, sizeof *info);
  info->scode = hr;
  ComPtr<IErrorInfo> err;
  // GetErrorInfo answers S_FALSE, a success code, when there is none, hence the exact test. It
  // also takes the object off the thread, so a second call would not find it again.
  if (GetErrorInfo(0, err.Out()) == S_OK && err) {
    // The texts go to the caller, who frees them.
    err->GetDescription(&info->bstrDescription);
    err->GetSource(&info->bstrSource);
  }
}

}  // namespace pik
