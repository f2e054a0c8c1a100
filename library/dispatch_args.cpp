#include "dispatch_args.h"

#include <cstring>

namespace pik {

namespace {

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

struct Holder {
  VARIANT v;
  ~Holder() { VariantClear(&v); }
};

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
  Holder h;
  Value(arg, h.v);
  // A text is read as a number the way the core reads one.
  if (V_VT(&h.v) == VT_BSTR) return rt::TextToInt16(FromBstr(V_BSTR(&h.v)));
  if (V_VT(&h.v) == VT_I2) return V_I2(&h.v);
  HRESULT hr = VariantChangeType(&h.v, &h.v, 0, VT_I2);
  if (FAILED(hr)) RaiseConversion(hr);
  return V_I2(&h.v);
}

rt::Text ArgText(const VARIANT& arg) {
  Holder h;
  Value(arg, h.v);
  if (V_VT(&h.v) != VT_BSTR) {
    HRESULT hr = VariantChangeType(&h.v, &h.v, 0, VT_BSTR);
    if (FAILED(hr)) RaiseConversion(hr);
  }
  return FromBstr(V_BSTR(&h.v));
}

IUnknown* ArgObject(const VARIANT& arg) {
  Holder h;
  Value(arg, h.v);
  IUnknown* unk = nullptr;
  if (V_VT(&h.v) == VT_DISPATCH) unk = V_DISPATCH(&h.v);
  else if (V_VT(&h.v) == VT_UNKNOWN) unk = V_UNKNOWN(&h.v);
  else rt::Raise(rt::err::kTypeMismatch);
  if (unk) unk->AddRef();
  return unk;
}

HRESULT ErrorHresult(std::int32_t number) {
  return static_cast<HRESULT>(0x800A0000u + (static_cast<std::uint32_t>(number) & 0xFFFFu));
}

HRESULT ReportError(const rt::Error& e, const wchar_t* source, REFIID iid) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    rt::Text d = e.Description();
    d.push_back(u'\0');
    create->SetDescription(reinterpret_cast<LPOLESTR>(d.data()));
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetGUID(iid);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return ErrorHresult(e.Number());
}

void FillExcepInfo(HRESULT hr, EXCEPINFO* info) {
  if (!info) return;
  std::memset(info, 0, sizeof *info);
  info->scode = hr;
  IErrorInfo* err = nullptr;
  if (GetErrorInfo(0, &err) == S_OK && err) {
    err->GetDescription(&info->bstrDescription);
    err->GetSource(&info->bstrSource);
    err->Release();
  }
}

}  // namespace pik
