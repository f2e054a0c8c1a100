// A C++ client of PIK.ocx: the class factories taken straight from the
// library's DllGetClassObject, the dual interface early-bound, IDispatch
// late-bound with by-reference arguments, the error info of a failed call,
// DllCanUnloadNow over the objects' lifetimes, and _PIK called from another
// apartment through the registered marshaller.
//
//   client_test <path of PIK.ocx>
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "msgbox.h"
#include "pik_h.h"

namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

HMODULE g_lib = nullptr;
GetClassObject g_get = nullptr;
CanUnloadNow g_canUnload = nullptr;

struct Bstr {
  BSTR b;
  explicit Bstr(const wchar_t* s) : b(SysAllocString(s)) {}
  Bstr() : b(nullptr) {}
  ~Bstr() { SysFreeString(b); }
  std::wstring str() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
};

_PIK* NewPik(check::Case& c) {
  IClassFactory* f = nullptr;
  if (!c.Hr(g_get(CLSID_PIK, IID_IClassFactory, reinterpret_cast<void**>(&f)), "DllGetClassObject(PIK)")) return nullptr;
  _PIK* p = nullptr;
  c.Hr(f->CreateInstance(nullptr, IID__PIK, reinterpret_cast<void**>(&p)), "CreateInstance");
  f->Release();
  return p;
}

std::wstring ErrorDescription() {
  IErrorInfo* info = nullptr;
  std::wstring d;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR b = nullptr;
    info->GetDescription(&b);
    d = b ? b : L"";
    SysFreeString(b);
    info->Release();
  }
  return d;
}

void TestFactories() {
  check::Case c("class factories: only PIK and PropPik, no aggregation");
  IClassFactory* f = nullptr;
  const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  c.Eq(g_get(other, IID_IClassFactory, reinterpret_cast<void**>(&f)), CLASS_E_CLASSNOTAVAILABLE, "unknown class");
  c.Eq(g_get(IID__PIK, IID_IClassFactory, reinterpret_cast<void**>(&f)), CLASS_E_CLASSNOTAVAILABLE,
       "an interface id is no class");
  if (c.Hr(g_get(CLSID_PropPik, IID_IClassFactory, reinterpret_cast<void**>(&f)), "PropPik factory")) {
    IUnknown* outer = reinterpret_cast<IUnknown*>(f);
    IUnknown* u = nullptr;
    c.Eq(f->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&u)), CLASS_E_NOAGGREGATION, "aggregation");
    _PropPik* pp = nullptr;
    if (c.Hr(f->CreateInstance(nullptr, IID__PropPik, reinterpret_cast<void**>(&pp)), "PropPik instance")) {
      DISPID id = 0;
      LPOLESTR name = const_cast<LPOLESTR>(L"PikTitle");
      c.That(FAILED(pp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)), "_PropPik has no members");
      IDispatch* d = nullptr;
      c.Hr(pp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)), "PropPik is a dispatch object");
      if (d) d->Release();
      pp->Release();
    }
    f->Release();
  }
}

void TestUnloadCounting() {
  check::Case c("DllCanUnloadNow: S_OK only with no object alive and no lock held");
  c.Eq(g_canUnload(), S_OK, "at the start");
  IClassFactory* f = nullptr;
  if (!c.Hr(g_get(CLSID_PIK, IID_IClassFactory, reinterpret_cast<void**>(&f)), "factory")) return;
  c.Eq(g_canUnload(), S_FALSE, "while a factory is held");
  _PIK* p = nullptr;
  f->CreateInstance(nullptr, IID__PIK, reinterpret_cast<void**>(&p));
  f->LockServer(TRUE);
  f->Release();
  c.Eq(g_canUnload(), S_FALSE, "with an object and a lock");
  if (p) p->Release();
  c.Eq(g_canUnload(), S_FALSE, "with the lock alone");
  g_get(CLSID_PIK, IID_IClassFactory, reinterpret_cast<void**>(&f));
  f->LockServer(FALSE);
  f->Release();
  c.Eq(g_canUnload(), S_OK, "after the last release and unlock");
}

void TestEarlyBound() {
  check::Case c("early-bound: properties, clamping and the chosen row's errors");
  _PIK* p = NewPik(c);
  if (!p) return;
  short h = 0, w = 0;
  p->get_PikHeight(&h);
  p->get_PikWidth(&w);
  c.Eq(h, 5000, "default height");
  c.Eq(w, 5000, "default width");
  c.Hr(p->put_PikHeight(9999), "put_PikHeight");
  p->get_PikHeight(&h);
  c.Eq(h, 8000, "height clamped to its maximum");
  c.Hr(p->put_PikWidth(100), "put_PikWidth");
  p->get_PikWidth(&w);
  c.Eq(w, 7000, "width clamped to its minimum");
  Bstr title(L"Pick one");
  c.Hr(p->put_PikTitle(title.b), "put_PikTitle");
  Bstr back;
  p->get_PikTitle(&back.b);
  c.Eq(back.str(), std::wstring(L"Pick one"), "title");
  VARIANT_BOOL b = 1;
  p->get_Cancel(&b);
  c.Eq(b, VARIANT_FALSE, "Cancel of a new control");
  p->get_EmptyList(&b);
  c.Eq(b, VARIANT_FALSE, "EmptyList of a new control");

  short col = 0;
  Bstr text;
  SetErrorInfo(0, nullptr);
  HRESULT hr = p->SelectedText(&col, &text.b);
  c.Eq(static_cast<unsigned long>(hr), 0x800A0009ul, "SelectedText(0) on a new control");
  c.Eq(ErrorDescription(), std::wstring(L"Subscript out of range"), "its description through error info");
  ISupportErrorInfo* sei = nullptr;
  if (c.Hr(p->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)), "ISupportErrorInfo")) {
    c.Eq(sei->InterfaceSupportsErrorInfo(IID__PIK), S_OK, "_PIK supports error info");
    sei->Release();
  }
  short bad = -1, width = 100;
  Bstr header(L"Code");
  c.Eq(static_cast<unsigned long>(p->AddHeader(&bad, &header.b, &width)), 0x800A0009ul, "AddHeader(-1)");
  short zero = 0;
  c.Hr(p->AddHeader(&zero, &header.b, &width), "AddHeader(0)");
  c.Hr(p->ActiveConnection(nullptr), "ActiveConnection(Nothing)");
  p->Release();
}

// One late-bound call through IDispatch::Invoke.
HRESULT Call(IDispatch* d, const wchar_t* name, WORD kind, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* ex) {
  DISPID id;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp = {rev.empty() ? nullptr : rev.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                   static_cast<UINT>(rev.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  UINT argErr = 0;
  return d->Invoke(id, IID_NULL, 0, kind, &dp, result, ex, &argErr);
}

VARIANT Ref(VARIANT* inner) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&v) = inner;
  return v;
}

void TestLateBound() {
  check::Case c("late-bound: by-reference variants, texts for sizes, errors as exceptions");
  _PIK* p = NewPik(c);
  if (!p) return;
  IDispatch* d = p;
  EXCEPINFO ex = {};
  VARIANT r;
  VariantInit(&r);

  // A script's variables: references to variants holding the values.
  VARIANT col, header, width;
  VariantInit(&col);
  VariantInit(&header);
  VariantInit(&width);
  V_VT(&col) = VT_I2;
  V_I2(&col) = 0;
  V_VT(&header) = VT_BSTR;
  V_BSTR(&header) = SysAllocString(L"Code");
  V_VT(&width) = VT_I4;
  V_I4(&width) = 975;
  c.Hr(Call(d, L"AddHeader", DISPATCH_METHOD, {Ref(&col), Ref(&header), Ref(&width)}, nullptr, &ex),
       "AddHeader with variant references");
  // Typed references, as early-binding languages pass them.
  short tcol = 1, twidth = 2000;
  BSTR th = SysAllocString(L"Name");
  VARIANT a1, a2, a3;
  V_VT(&a1) = VT_BYREF | VT_I2;
  V_I2REF(&a1) = &tcol;
  V_VT(&a2) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&a2) = &th;
  V_VT(&a3) = VT_BYREF | VT_I2;
  V_I2REF(&a3) = &twidth;
  c.Hr(Call(d, L"AddHeader", DISPATCH_METHOD, {a1, a2, a3}, nullptr, &ex), "AddHeader with typed references");
  SysFreeString(th);

  VARIANT five;
  VariantInit(&five);
  V_VT(&five) = VT_BSTR;
  V_BSTR(&five) = SysAllocString(L"6000");
  c.Hr(Call(d, L"PikHeight", DISPATCH_PROPERTYPUT, {five}, nullptr, &ex), "PikHeight = \"6000\"");
  VariantClear(&five);
  c.Hr(Call(d, L"PikHeight", DISPATCH_PROPERTYGET, {}, &r, &ex), "get PikHeight");
  c.That(V_VT(&r) == VT_I2 && V_I2(&r) == 6000, "PikHeight reads 6000 as a 16-bit integer");
  VariantClear(&r);

  VARIANT bad;
  VariantInit(&bad);
  V_VT(&bad) = VT_BSTR;
  V_BSTR(&bad) = SysAllocString(L"tall");
  HRESULT hr = Call(d, L"PikWidth", DISPATCH_PROPERTYPUT, {Ref(&bad)}, nullptr, &ex);
  c.Eq(hr, DISP_E_EXCEPTION, "PikWidth = \"tall\" fails");
  c.Eq(static_cast<unsigned long>(ex.scode), 0x800A000Dul, "with error 13");
  c.That(ex.bstrDescription && std::wstring(ex.bstrDescription) == L"Type mismatch", "described as Type mismatch");
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  ex = {};
  VariantClear(&bad);

  VARIANT zero;
  VariantInit(&zero);
  V_VT(&zero) = VT_I2;
  V_I2(&zero) = 0;
  hr = Call(d, L"SelectedText", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Ref(&zero)}, &r, &ex);
  c.Eq(hr, DISP_E_EXCEPTION, "SelectedText(0) on a new control fails");
  c.Eq(static_cast<unsigned long>(ex.scode), 0x800A0009ul, "with error 9");
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  ex = {};

  c.Eq(Call(d, L"ShowPik", DISPATCH_METHOD, {five}, &r, &ex), DISP_E_BADPARAMCOUNT, "ShowPik takes no argument");
  c.Eq(Call(d, L"Cancel", DISPATCH_PROPERTYPUT, {zero}, nullptr, &ex), DISP_E_MEMBERNOTFOUND, "Cancel is read-only");
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(L"NoSuchThing");
  c.Eq(d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), DISP_E_UNKNOWNNAME, "unknown names");
  DISPPARAMS none = {};
  c.Eq(d->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, &ex, nullptr), DISP_E_MEMBERNOTFOUND,
       "nothing on dispatch id 0");
  VariantClear(&col);
  VariantClear(&header);
  VariantClear(&width);
  p->Release();
}

void TestByProgId() {
  check::Case c("the registered classes: CoCreateInstance by ProgID");
  CLSID clsid;
  if (!c.Hr(CLSIDFromProgID(L"prjjPIK.PIK", &clsid), "CLSIDFromProgID")) return;
  c.That(clsid == CLSID_PIK, "ProgID names the class id");
  IDispatch* d = nullptr;
  if (c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d)),
           "CoCreateInstance")) {
    ITypeInfo* ti = nullptr;
    if (c.Hr(d->GetTypeInfo(0, 0, &ti), "GetTypeInfo")) {
      TYPEATTR* ta;
      ti->GetTypeAttr(&ta);
      c.That(ta->guid == IID__PIK, "type information of _PIK");
      ti->ReleaseTypeAttr(ta);
      ti->Release();
    }
    d->Release();
  }
  c.Hr(CLSIDFromProgID(L"prjjPIK.PropPik", &clsid), "PropPik ProgID");
  c.That(clsid == CLSID_PropPik, "PropPik class id");
}

// The other end of TestOtherApartment: its own STA, reaching the control only
// through the proxy that the type library's marshaller builds.
struct Crossing {
  IStream* stream;
  _PIK* object;  // the real object, for telling the proxy from it
  check::Case* c;
};

DWORD WINAPI CallFromOtherApartment(void* arg) {
  Crossing& x = *static_cast<Crossing*>(arg);
  check::Case& c = *x.c;
  CoInitialize(nullptr);
  _PIK* p = nullptr;
  if (c.Hr(CoGetInterfaceAndReleaseStream(x.stream, IID__PIK, reinterpret_cast<void**>(&p)),
           "CoGetInterfaceAndReleaseStream")) {
    c.That(p != x.object, "a proxy, not the object itself");
    IClientSecurity* cs = nullptr;
    if (c.Hr(p->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&cs)), "the proxy manager answers"))
      cs->Release();

    short col = 0;
    Bstr text;
    HRESULT hr = p->SelectedText(&col, &text.b);
    // Only the HRESULT: Wine 8's channel does not carry the error info object
    // back across apartments (it arrives empty for both bitnesses).
    c.Eq(static_cast<unsigned long>(hr), 0x800A0009ul, "SelectedText(0) on a new control");
    c.That(text.b == nullptr, "and no text");

    Bstr title(L"Across apartments");
    c.Hr(p->put_PikTitle(title.b), "put_PikTitle");
    Bstr back;
    c.Hr(p->get_PikTitle(&back.b), "get_PikTitle");
    c.Eq(back.str(), std::wstring(L"Across apartments"), "title");

    short w = 0;
    c.Hr(p->put_PikWidth(5000), "put_PikWidth(5000)");
    c.Hr(p->get_PikWidth(&w), "get_PikWidth");
    c.Eq(w, 7000, "width clamped to its minimum");

    short bad = -1, width = 975;
    Bstr header(L"Code");
    c.Eq(static_cast<unsigned long>(p->AddHeader(&bad, &header.b, &width)), 0x800A0009ul, "AddHeader(-1)");
    c.Hr(p->AddHeader(&col, &header.b, &width), "AddHeader(0) by reference");
    // The [in, out] arguments come back as they went.
    c.Eq(col, 0, "column after the call");
    c.Eq(width, 975, "width after the call");
    c.Eq(header.str(), std::wstring(L"Code"), "header after the call");

    // IDispatch through the same proxy.
    EXCEPINFO ex = {};
    VARIANT r;
    VariantInit(&r);
    c.Hr(Call(p, L"PikWidth", DISPATCH_PROPERTYGET, {}, &r, &ex), "late-bound get PikWidth");
    c.That(V_VT(&r) == VT_I2 && V_I2(&r) == 7000, "late-bound PikWidth reads 7000");
    VariantClear(&r);
    p->Release();
  }
  CoUninitialize();
  return 0;
}

void TestOtherApartment() {
  check::Case c("another apartment: _PIK through the type library's marshaller");
  _PIK* p = NewPik(c);
  if (!p) return;
  Crossing x = {nullptr, p, &c};
  if (c.Hr(CoMarshalInterThreadInterfaceInStream(IID__PIK, p, &x.stream), "CoMarshalInterThreadInterfaceInStream")) {
    HANDLE t = CreateThread(nullptr, 0, CallFromOtherApartment, &x, 0, nullptr);
    // The calls arrive as messages to this apartment; serve them until the
    // other thread is done.
    bool done = false;
    const DWORD until = GetTickCount() + 30000;
    while (t && !done && static_cast<LONG>(until - GetTickCount()) > 0) {
      DWORD r = MsgWaitForMultipleObjects(1, &t, FALSE, 1000, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) {
        done = true;
      } else {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&m);
          DispatchMessageW(&m);
        }
      }
    }
    // A thread stuck in a call would go on using this frame's case.
    if (!c.That(done, "the other apartment finished within 30 seconds") && t) TerminateThread(t, 1);
    if (t) CloseHandle(t);
  }
  p->Release();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  CoInitialize(nullptr);
  g_lib = LoadLibraryW(argv[1]);
  {
    check::Case c("load PIK.ocx");
    c.That(g_lib != nullptr, "LoadLibrary");
  }
  if (!g_lib) return 1;
  g_get = reinterpret_cast<GetClassObject>(GetProcAddress(g_lib, "DllGetClassObject"));
  g_canUnload = reinterpret_cast<CanUnloadNow>(GetProcAddress(g_lib, "DllCanUnloadNow"));
  TestUnloadCounting();
  TestFactories();
  TestEarlyBound();
  TestLateBound();
  {
    check::Case c("DllCanUnloadNow after the last release");
    c.Eq(g_canUnload(), S_OK, "no object left");
  }
  {
    // Unloaded once nothing is alive, loaded again (perhaps elsewhere), the
    // library builds its dialog anew: a pick cycle runs as far as its query.
    check::Case c("unloaded and loaded again, a pick cycle still runs");
    c.That(FreeLibrary(g_lib) != FALSE, "FreeLibrary");
    g_lib = LoadLibraryW(argv[1]);
    g_get = g_lib ? reinterpret_cast<GetClassObject>(GetProcAddress(g_lib, "DllGetClassObject")) : nullptr;
    _PIK* p = g_get ? NewPik(c) : nullptr;
    if (p) {
      msgbox::Box box;
      std::thread user([&] {
        if (msgbox::WaitFor(box, 20000)) msgbox::Dismiss(box);
      });
      VARIANT_BOOL r = 1;
      c.Hr(p->ShowPik(&r), "ShowPik");
      user.join();
      c.Eq(r, VARIANT_FALSE, "ShowPik without a connection");
      c.Eq(box.text, std::wstring(L"Active Connection may not be initialised or SQL Query may be wrong."),
           "the open-failure message");
      p->Release();
    }
  }
  TestByProgId();
  TestOtherApartment();
  CoUninitialize();
  return check::Failures();
}
