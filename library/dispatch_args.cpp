#include "dispatch_args.h"

#include <cstring>

#include "platform/win32/owners.h"

namespace pik {

namespace {

using win32::ComPtr;
using win32::Variant;

// Follows references (a variant by reference may hold another reference)
// to the value itself, copied into `out`.
void Value(const VARIANT& arg, VARIANT& out) {
  VariantInit(&out);
  const VARIANT* v = &arg;
  while (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
  HRESULT hr = VariantCopyInd(&out, const_cast<VARIANT*>(v));
  if (FAILED(hr)) rt::Raise(rt::err::kTypeMismatch);
}

void RaiseConversion(HRESULT hr) {
  if (hr == DISP_E_OVERFLOW) rt::Raise(rt::err::kOverflow);
  if (hr == E_OUTOFMEMORY) rt::Raise(rt::err::kOutOfMemory);
  rt::Raise(rt::err::kTypeMismatch);
}

}  // namespace

BSTR ToBstr(const rt::Text& text) {
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
  if (!b) rt::Raise(rt::err::kOutOfMemory);
  return b;
}

rt::Text FromBstr(BSTR b) {
  if (!b) return {};
  return rt::Text(reinterpret_cast<const char16_t*>(b), SysStringLen(b));
}

rt::Int16 ArgInt16(const VARIANT& arg) {
  Variant h;
  Value(arg, *h.Get());
  // A text is read as a number the way the core reads one.
  if (h.Type() == VT_BSTR) return rt::TextToInt16(FromBstr(V_BSTR(h.Get())));
  if (h.Type() == VT_I2) return V_I2(h.Get());
  HRESULT hr = VariantChangeType(h.Get(), h.Get(), 0, VT_I2);
  if (FAILED(hr)) RaiseConversion(hr);
  return V_I2(h.Get());
}

rt::Text ArgText(const VARIANT& arg) {
  Variant h;
  Value(arg, *h.Get());
  if (h.Type() != VT_BSTR) {
    HRESULT hr = VariantChangeType(h.Get(), h.Get(), 0, VT_BSTR);
    if (FAILED(hr)) RaiseConversion(hr);
  }
  return FromBstr(V_BSTR(h.Get()));
}

IUnknown* ArgObject(const VARIANT& arg) {
  Variant h;
  Value(arg, *h.Get());
  IUnknown* unk = nullptr;
  if (h.Type() == VT_DISPATCH) unk = V_DISPATCH(h.Get());
  else if (h.Type() == VT_UNKNOWN) unk = V_UNKNOWN(h.Get());
  else rt::Raise(rt::err::kTypeMismatch);
  if (unk) unk->AddRef();  // the caller's reference; the copy's goes with it
  return unk;
}

HRESULT ErrorHresult(std::int32_t number) {
  return static_cast<HRESULT>(0x800A0000u + (static_cast<std::uint32_t>(number) & 0xFFFFu));
}

HRESULT ReportError(const rt::Error& e, const wchar_t* source, REFIID iid) {
  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Out()))) {
    rt::Text d = e.Description();
    d.push_back(u'\0');
    create->SetDescription(reinterpret_cast<LPOLESTR>(d.data()));
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetGUID(iid);
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.OutVoid())))
      SetErrorInfo(0, info.Get());
  }
  return ErrorHresult(e.Number());
}

void FillExcepInfo(HRESULT hr, EXCEPINFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->scode = hr;
  ComPtr<IErrorInfo> err;
  if (GetErrorInfo(0, err.Out()) == S_OK && err) {
    // The texts go to the caller, who frees them.
    err->GetDescription(&info->bstrDescription);
    err->GetSource(&info->bstrSource);
  }
}

}  // namespace pik
