/*
 * Properties of an automation object are read and written here by name. Each access looks up the
 * DISPID, then makes a single Invoke, with the value converted between the core's variant and a
 * VARIANT on the way. A failed lookup, conversion or Invoke leaves as a thrown core error, so
 * callers see no HRESULT.
 */
#include "platform/win32/dispatch_by_name.h"

#include <string>

#include "platform/win32/ado_data.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_excep_info.h"
#include "platform/win32/unique_variant.h"

namespace win32 {

namespace {

// Expects a VT_BSTR. A null BSTR is an empty string, and the stored length keeps embedded nulls.
rt::Text TextOf(const VARIANT& v) {
  BSTR b = V_BSTR(&v);
  return b ? rt::Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : rt::Text();
}

// The core's variant of an automation value: the kinds it knows as they
// are, anything else as its text.
rt::Variant FromVariant(UniqueVariant& v) {
  switch (v.Type()) {
    case VT_EMPTY: return rt::Empty{};
    case VT_I2: return static_cast<rt::Int16>(V_I2(v.Get()));
    // VARIANT_TRUE is -1, so True becomes the Int16 -1; written back through ToVariant it goes out
    // as VT_I2.
    case VT_BOOL: return static_cast<rt::Int16>(V_BOOL(v.Get()));
    case VT_I4: return static_cast<std::int32_t>(V_I4(v.Get()));
    case VT_R8: return V_R8(v.Get());
    case VT_BSTR: return TextOf(*v.Get());
    default: {
      UniqueVariant text;
      // A kind with no text form, such as VT_NULL, fails here and raises.
      HRESULT hr = VariantChangeType(text.Get(), v.Get(), VARIANT_ALPHABOOL, VT_BSTR);
      if (FAILED(hr)) throw ErrorFromHresult(hr, nullptr);
      return TextOf(*text.Get());
    }
  }
}

UniqueVariant ToVariant(const rt::Variant& value) {
  UniqueVariant v;
  if (const auto* t = std::get_if<rt::Text>(&value)) {
    UniqueBstr b(t->data(), t->size());
    if (!b && !t->empty()) rt::Raise(rt::err::kOutOfMemory);
    return UniqueVariant::Text(std::move(b));
  }
  if (const auto* i = std::get_if<rt::Int16>(&value)) return UniqueVariant::I2(*i);
  if (const auto* l = std::get_if<std::int32_t>(&value)) return UniqueVariant::I4(*l);
  if (const auto* d = std::get_if<double>(&value)) {
    V_VT(v.Get()) = VT_R8;
    V_R8(v.Get()) = *d;
  }
  return v;  // Empty stays empty
}

// One property access; raises the object's error.
void Call(IDispatch* object, DISPID id, WORD kind, UniqueVariant* arg, VARIANT* result) {
  // A property put must pass its value as an argument named DISPID_PROPERTYPUT; a get passes none.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {arg ? arg->Get() : nullptr, arg ? &put : nullptr, arg ? 1u : 0u, arg ? 1u : 0u};
  UniqueExcepInfo info;
  UINT argErr = 0;
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, info.Get(), &argErr);
  if (FAILED(hr)) {
    // The object may have left only a callback for its error details, which must run before they
    // are read.
    if (hr == DISP_E_EXCEPTION) info.FillDeferred();
    throw ErrorFromHresult(hr, info.Get());
  }
}

}  // namespace

DISPID DispatchByName::IdOf(std::string_view name) const {
  // Both accessors come through here before Call uses the pointer, so this one check covers them.
  if (!object_) rt::Raise(rt::err::kObjectNotSet);
  std::wstring wide(name.begin(), name.end());
  LPOLESTR names = wide.data();
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object_->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw ErrorFromHresult(hr, nullptr);
  return id;
}

rt::Variant DispatchByName::GetProperty(std::string_view name) {
  DISPID id = IdOf(name);
  UniqueVariant result;
  Call(object_.Get(), id, DISPATCH_PROPERTYGET, nullptr, result.Out());
  return FromVariant(result);
}

void DispatchByName::SetProperty(std::string_view name, const rt::Variant& value) {
  DISPID id = IdOf(name);
  UniqueVariant arg = ToVariant(value);
  Call(object_.Get(), id, DISPATCH_PROPERTYPUT, &arg, nullptr);
}

}  // namespace win32
