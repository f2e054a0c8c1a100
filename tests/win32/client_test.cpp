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

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "msgbox.h"
#include "pik_h.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_excep_info.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_lent.h"
#include "platform/win32/unique_variant.h"

namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

// The library under test and its two exports, called as plain function pointers. wmain sets them
// before the first test, and g_get has to be looked up again after the library is reloaded,
// because the new image may sit at another address.
HMODULE g_lib = nullptr;
GetClassObject g_get = nullptr;
CanUnloadNow g_canUnload = nullptr;

using win32::ComPtr;
using win32::UniqueBstr;
using win32::UniqueExcepInfo;
using win32::UniqueVariant;

std::wstring Str(const UniqueBstr& b) { return std::wstring(b.View()); }

// Goes to the library's own factory, so no registration is needed. A failure at either step is
// recorded in `c`, and the caller need only test the result and return when it is empty.
ComPtr<_PIK> NewPik(check::Case& c) {
  ComPtr<IClassFactory> f;
  if (!c.Hr(g_get(CLSID_PIK, IID_IClassFactory, f.OutVoid()), "DllGetClassObject(PIK)")) return {};
  ComPtr<_PIK> p;
  c.Hr(f->CreateInstance(nullptr, IID__PIK, p.OutVoid()), "CreateInstance");
  return p;
}

// GetErrorInfo hands over the thread's error object and clears it, so a second call would find
// nothing. With no object set it returns S_FALSE, a success code, which is why the test is against
// S_OK and not FAILED.
std::wstring ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Out()) != S_OK || !info) return L"";
  UniqueBstr d;
  info->GetDescription(d.Out());
  return Str(d);
}

// The owners refuse what would lose a resource: a BSTR owner that holds a
// text is not handed out to be filled again.
void TestOwnerMisuse() {
  check::Case c("owners: a BSTR owner that holds a text is not filled again");
  UniqueBstr held(L"kept");
  bool refused = false;
  try {
    held.Out();
  } catch (const std::logic_error&) {
    refused = true;
  }
  c.That(refused, "Out() on a held text throws");
  c.Eq(Str(held), std::wstring(L"kept"), "the text is still held");
  held.Reset();
  // Out() only hands out the address to fill. Nothing is written through it here, so the owner
  // must still test as empty afterwards.
  c.That(held.Out() != nullptr && !held, "Out() once reset");
}

void TestFactories() {
  check::Case c("class factories: only PIK and PropPik, no aggregation");
  ComPtr<IClassFactory> f;
  const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  c.Eq(g_get(other, IID_IClassFactory, f.OutVoid()), CLASS_E_CLASSNOTAVAILABLE, "unknown class");
  c.Eq(g_get(IID__PIK, IID_IClassFactory, f.OutVoid()), CLASS_E_CLASSNOTAVAILABLE, "an interface id is no class");
  if (c.Hr(g_get(CLSID_PropPik, IID_IClassFactory, f.OutVoid()), "PropPik factory")) {
    // The outer object is never used, since the request must be refused; the factory serves as a
    // convenient non-null IUnknown. Asking for IID_IUnknown keeps the request valid under COM's
    // aggregation rules, so the refusal can only be about aggregation.
    IUnknown* outer = f.Get();
    ComPtr<IUnknown> u;
    c.Eq(f->CreateInstance(outer, IID_IUnknown, u.OutVoid()), CLASS_E_NOAGGREGATION, "aggregation");
    ComPtr<_PropPik> pp;
    if (c.Hr(f->CreateInstance(nullptr, IID__PropPik, pp.OutVoid()), "PropPik instance")) {
      DISPID id = 0;
      LPOLESTR name = const_cast<LPOLESTR>(L"PikTitle");
      // PikTitle is a real property of _PIK, so finding it here would mean that PropPik answers
      // with the other class's type information.
      c.That(FAILED(pp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)), "_PropPik has no members");
      ComPtr<IDispatch> d;
      c.Hr(pp.As(IID_IDispatch, d), "PropPik is a dispatch object");
    }
  }
}

// The first check needs a count of zero, so this must run while no other test holds a factory or
// an object.
void TestUnloadCounting() {
  check::Case c("DllCanUnloadNow: S_OK only with no object alive and no lock held");
  c.Eq(g_canUnload(), S_OK, "at the start");
  ComPtr<IClassFactory> f;
  if (!c.Hr(g_get(CLSID_PIK, IID_IClassFactory, f.OutVoid()), "factory")) return;
  c.Eq(g_canUnload(), S_FALSE, "while a factory is held");
  ComPtr<_PIK> p;
  f->CreateInstance(nullptr, IID__PIK, p.OutVoid());
  // The lock belongs to the library, not to this factory: it outlives the Reset below and is
  // undone later through a newly obtained factory.
  f->LockServer(TRUE);
  f.Reset();
  c.Eq(g_canUnload(), S_FALSE, "with an object and a lock");
  p.Reset();
  c.Eq(g_canUnload(), S_FALSE, "with the lock alone");
  if (!c.Hr(g_get(CLSID_PIK, IID_IClassFactory, f.OutVoid()), "factory again")) return;
  f->LockServer(FALSE);
  f.Reset();
  c.Eq(g_canUnload(), S_OK, "after the last release and unlock");
}

void TestEarlyBound() {
  check::Case c("early-bound: properties, clamping and the chosen row's errors");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  short h = 0, w = 0;
  p->get_PikHeight(&h);
  p->get_PikWidth(&w);
  c.Eq(h, 5000, "default height");
  // The default of 5000 lies below 7000, the least that a put stores, so clamping applies to
  // values written and not to the initial one.
  c.Eq(w, 5000, "default width");
  // Out-of-range sizes are no error: the put succeeds and stores the nearest limit, so 9999 reads
  // back as 8000, and a width of 100 as 7000.
  c.Hr(p->put_PikHeight(9999), "put_PikHeight");
  p->get_PikHeight(&h);
  c.Eq(h, 8000, "height clamped to its maximum");
  c.Hr(p->put_PikWidth(100), "put_PikWidth");
  p->get_PikWidth(&w);
  c.Eq(w, 7000, "width clamped to its minimum");
  UniqueBstr title(L"Pick one");
  c.Hr(p->put_PikTitle(title.Get()), "put_PikTitle");
  UniqueBstr back;
  p->get_PikTitle(back.Out());
  c.Eq(Str(back), std::wstring(L"Pick one"), "title");
  // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that left the variable
  // untouched would fail the check.
  VARIANT_BOOL b = 1;
  p->get_Cancel(&b);
  c.Eq(b, VARIANT_FALSE, "Cancel of a new control");
  p->get_EmptyList(&b);
  c.Eq(b, VARIANT_FALSE, "EmptyList of a new control");

  short col = 0;
  UniqueBstr text;
  // Drops any error object left on this thread, so that the description read below can only come
  // from SelectedText.
  SetErrorInfo(0, nullptr);
  HRESULT hr = p->SelectedText(&col, text.Out());
  // The low word of 0x800A0009 is the run-time error number, 9. Early-bound callers get it
  // straight as the HRESULT; late-bound ones find it in EXCEPINFO. The cast lets it compare with
  // an unsigned literal.
  c.Eq(static_cast<unsigned long>(hr), 0x800A0009ul, "SelectedText(0) on a new control");
  c.Eq(ErrorDescription(), std::wstring(L"Subscript out of range"), "its description through error info");
  ComPtr<ISupportErrorInfo> sei;
  if (c.Hr(p.As(IID_ISupportErrorInfo, sei), "ISupportErrorInfo"))
    c.Eq(sei->InterfaceSupportsErrorInfo(IID__PIK), S_OK, "_PIK supports error info");
  short bad = -1, width = 100;
  UniqueBstr header(L"Code");
  // InOut() lends the address of a text that is still held, as an [in, out] argument needs; Out()
  // would throw here.
  c.Eq(static_cast<unsigned long>(p->AddHeader(&bad, header.InOut(), &width)), 0x800A0009ul, "AddHeader(-1)");
  short zero = 0;
  c.Hr(p->AddHeader(&zero, header.InOut(), &width), "AddHeader(0)");
  c.Hr(p->ActiveConnection(nullptr), "ActiveConnection(Nothing)");
}

// One late-bound call through IDispatch::Invoke.
HRESULT Call(IDispatch* d, const wchar_t* name, WORD kind, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* ex) {
  DISPID id;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // DISPPARAMS wants the arguments last first: {column, header, width} goes out as {width, header,
  // column}. The VARIANTs are copied bit by bit, so the caller still owns any text in them and
  // nothing is cleared here.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  // A property put must pass its new value as a named argument with this id. The kind is compared
  // for equality, so a combined DISPATCH_METHOD | DISPATCH_PROPERTYGET names no argument.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp = {rev.empty() ? nullptr : rev.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr,
                   static_cast<UINT>(rev.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  UINT argErr = 0;
  return d->Invoke(id, IID_NULL, 0, kind, &dp, result, ex, &argErr);
}

// The result only points at `inner` and owns nothing: it needs no VariantClear, and `inner` must
// outlive the call.
VARIANT Ref(VARIANT* inner) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&v) = inner;
  return v;
}

// A text variant.
UniqueVariant Text(const wchar_t* s) { return UniqueVariant::Text(UniqueBstr(s)); }

void TestLateBound() {
  check::Case c("late-bound: by-reference variants, texts for sizes, errors as exceptions");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  IDispatch* d = p.Get();
  UniqueVariant r;

  // A script's variables: references to variants holding the values.
  UniqueVariant col = UniqueVariant::I2(0), header = Text(L"Code"), width = UniqueVariant::I4(975);
  {
    UniqueExcepInfo ex;
    // The width is a 32-bit 975 although the method takes a 16-bit one, so the call also relies on
    // the argument being converted.
    c.Hr(Call(d, L"AddHeader", DISPATCH_METHOD, {Ref(col.Get()), Ref(header.Get()), Ref(width.Get())}, nullptr,
              ex.Get()),
         "AddHeader with variant references");
  }
  // Typed references, as early-binding languages pass them.
  {
    short tcol = 1, twidth = 2000;
    UniqueBstr th(L"Name");
    // These three borrow the locals above. Type and pointer are both set by hand, so VariantInit
    // is not needed, and they must not be cleared.
    VARIANT a1, a2, a3;
    V_VT(&a1) = VT_BYREF | VT_I2;
    V_I2REF(&a1) = &tcol;
    V_VT(&a2) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&a2) = th.InOut();
    V_VT(&a3) = VT_BYREF | VT_I2;
    V_I2REF(&a3) = &twidth;
    UniqueExcepInfo ex;
    c.Hr(Call(d, L"AddHeader", DISPATCH_METHOD, {a1, a2, a3}, nullptr, ex.Get()),
         "AddHeader with typed references");
  }

  // Holds the text "6000", whatever its name says. It is below the maximum height of 8000, so it
  // must read back unclamped, as a number.
  UniqueVariant five = Text(L"6000");
  {
    UniqueExcepInfo ex;
    c.Hr(Call(d, L"PikHeight", DISPATCH_PROPERTYPUT, {*five.Get()}, nullptr, ex.Get()), "PikHeight = \"6000\"");
    c.Hr(Call(d, L"PikHeight", DISPATCH_PROPERTYGET, {}, r.Out(), ex.Get()), "get PikHeight");
    c.That(r.Type() == VT_I2 && V_I2(r.Get()) == 6000, "PikHeight reads 6000 as a 16-bit integer");
  }
  {
    UniqueVariant bad = Text(L"tall");
    UniqueExcepInfo ex;
    HRESULT hr = Call(d, L"PikWidth", DISPATCH_PROPERTYPUT, {Ref(bad.Get())}, nullptr, ex.Get());
    // Invoke itself reports only DISP_E_EXCEPTION; the actual error, 13, travels in the scode of
    // EXCEPINFO.
    c.Eq(hr, DISP_E_EXCEPTION, "PikWidth = \"tall\" fails");
    c.Eq(static_cast<unsigned long>(ex.Get()->scode), 0x800A000Dul, "with error 13");
    c.That(ex.Get()->bstrDescription && std::wstring(ex.Get()->bstrDescription) == L"Type mismatch",
           "described as Type mismatch");
  }
  UniqueVariant zero = UniqueVariant::I2(0);
  {
    UniqueExcepInfo ex;
    // Callers that cannot tell a method call from a property read set both flags, and the control
    // has to accept the pair.
    HRESULT hr =
        Call(d, L"SelectedText", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Ref(zero.Get())}, r.Out(), ex.Get());
    c.Eq(hr, DISP_E_EXCEPTION, "SelectedText(0) on a new control fails");
    c.Eq(static_cast<unsigned long>(ex.Get()->scode), 0x800A0009ul, "with error 9");
  }
  UniqueExcepInfo ex;
  c.Eq(Call(d, L"ShowPik", DISPATCH_METHOD, {*five.Get()}, r.Out(), ex.Get()), DISP_E_BADPARAMCOUNT,
       "ShowPik takes no argument");
  // The name must resolve first: had GetIDsOfNames failed, Call would have returned its error
  // instead. The refusal is therefore about the missing put.
  c.Eq(Call(d, L"Cancel", DISPATCH_PROPERTYPUT, {*zero.Get()}, nullptr, ex.Get()), DISP_E_MEMBERNOTFOUND,
       "Cancel is read-only");
  DISPID id = 0;
  LPOLESTR n = const_cast<LPOLESTR>(L"NoSuchThing");
  c.Eq(d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), DISP_E_UNKNOWNNAME, "unknown names");
  DISPPARAMS none = {};
  // Id 0 is DISPID_VALUE, the default member, which a script reads by naming the object alone.
  c.Eq(d->Invoke(0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, r.Out(), ex.Get(), nullptr), DISP_E_MEMBERNOTFOUND,
       "nothing on dispatch id 0");
}

// Unlike NewPik, this goes through the registry, so PIK.ocx must be registered before the program
// runs.
void TestByProgId() {
  check::Case c("the registered classes: CoCreateInstance by ProgID");
  CLSID clsid;
  if (!c.Hr(CLSIDFromProgID(L"prjjPIK.PIK", &clsid), "CLSIDFromProgID")) return;
  c.That(clsid == CLSID_PIK, "ProgID names the class id");
  ComPtr<IDispatch> d;
  if (c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.OutVoid()),
           "CoCreateInstance")) {
    ComPtr<ITypeInfo> ti;
    if (c.Hr(d->GetTypeInfo(0, 0, ti.Out()), "GetTypeInfo")) {
      // The attributes have to be given back to the type info they came from, so the owner is
      // handed `ti` too and is declared inside its scope.
      win32::UniqueTypeAttr ta;
      if (c.Hr(ti->GetTypeAttr(ta.Out(ti.Get())), "GetTypeAttr"))
        c.That(ta->guid == IID__PIK, "type information of _PIK");
    }
  }
  c.Hr(CLSIDFromProgID(L"prjjPIK.PropPik", &clsid), "PropPik ProgID");
  c.That(clsid == CLSID_PropPik, "PropPik class id");
}

// The other end of TestOtherApartment: its own STA, reaching the control only
// through the proxy that the type library's marshaller builds.
struct Crossing {
  IStream* stream;
  // Only compared, never called through: the object belongs to the other apartment.
  _PIK* object;  // the real object, for telling the proxy from it
  // Shared without a lock. The creating thread adds to it only after its wait has ended.
  check::Case* c;
};

DWORD WINAPI CallFromOtherApartment(void* arg) {
  Crossing& x = *static_cast<Crossing*>(arg);
  check::Case& c = *x.c;
  CoInitialize(nullptr);
  ComPtr<_PIK> p;
  // The stream is given up by the call, whether or not it succeeds.
  if (c.Hr(CoGetInterfaceAndReleaseStream(x.stream, IID__PIK, p.OutVoid()), "CoGetInterfaceAndReleaseStream")) {
    c.That(p.Get() != x.object, "a proxy, not the object itself");
    ComPtr<IClientSecurity> cs;
    // IClientSecurity is implemented by COM's proxy manager, so an answer is a second sign that
    // `p` is a proxy.
    c.Hr(p.As(IID_IClientSecurity, cs), "the proxy manager answers");

    short col = 0;
    UniqueBstr text;
    HRESULT hr = p->SelectedText(&col, text.Out());
    // Only the HRESULT: Wine 8's channel does not carry the error info object
    // back across apartments (it arrives empty for both bitnesses).
    c.Eq(static_cast<unsigned long>(hr), 0x800A0009ul, "SelectedText(0) on a new control");
    c.That(!text, "and no text");

    UniqueBstr title(L"Across apartments");
    c.Hr(p->put_PikTitle(title.Get()), "put_PikTitle");
    UniqueBstr back;
    c.Hr(p->get_PikTitle(back.Out()), "get_PikTitle");
    c.Eq(Str(back), std::wstring(L"Across apartments"), "title");

    short w = 0;
    c.Hr(p->put_PikWidth(5000), "put_PikWidth(5000)");
    c.Hr(p->get_PikWidth(&w), "get_PikWidth");
    c.Eq(w, 7000, "width clamped to its minimum");

    short bad = -1, width = 975;
    UniqueBstr header(L"Code");
    c.Eq(static_cast<unsigned long>(p->AddHeader(&bad, header.InOut(), &width)), 0x800A0009ul, "AddHeader(-1)");
    c.Hr(p->AddHeader(&col, header.InOut(), &width), "AddHeader(0) by reference");
    // The [in, out] arguments come back as they went.
    c.Eq(col, 0, "column after the call");
    c.Eq(width, 975, "width after the call");
    c.Eq(Str(header), std::wstring(L"Code"), "header after the call");

    // IDispatch through the same proxy.
    UniqueExcepInfo ex;
    UniqueVariant r;
    c.Hr(Call(p.Get(), L"PikWidth", DISPATCH_PROPERTYGET, {}, r.Out(), ex.Get()), "late-bound get PikWidth");
    c.That(r.Type() == VT_I2 && V_I2(r.Get()) == 7000, "late-bound PikWidth reads 7000");
  }
  CoUninitialize();
  return 0;
}

void TestOtherApartment() {
  check::Case c("another apartment: _PIK through the type library's marshaller");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  Crossing x = {nullptr, p.Get(), &c};
  // Marshalling has to happen here, in the apartment that owns the object, and before the thread
  // starts, since the thread reads x.stream at once.
  if (c.Hr(CoMarshalInterThreadInterfaceInStream(IID__PIK, p.Get(), &x.stream),
           "CoMarshalInterThreadInterfaceInStream")) {
    win32::UniqueHandle<HANDLE, &CloseHandle> thread(
        CreateThread(nullptr, 0, CallFromOtherApartment, &x, 0, nullptr));
    // If the thread could not be created this is null: the loop is skipped, `done` stays false and
    // the case fails without a TerminateThread.
    HANDLE t = thread.Get();
    // The calls arrive as messages to this apartment; serve them until the
    // other thread is done.
    bool done = false;
    // The signed difference in the loop survives the wrap of the tick count. Started at
    // 0xFFFFF000, `until` is 0x6530; at tick 0x100 the difference is 0x6430, so 25648 ms remain.
    const DWORD until = GetTickCount() + 30000;
    while (t && !done && static_cast<LONG>(until - GetTickCount()) > 0) {
      // WAIT_OBJECT_0 means the thread has ended. Arriving messages and the one-second timeout
      // both lead to the pump, and the timeout makes sure the deadline is checked again.
      DWORD r = MsgWaitForMultipleObjects(1, &t, FALSE, 1000, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) {
        done = true;
      } else {
        MSG m;
        // Empties the queue completely, because the wait wakes for new input and not for messages
        // already seen and left behind.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&m);
          DispatchMessageW(&m);
        }
      }
    }
    // A thread stuck in a call would go on using this frame's case.
    if (!c.That(done, "the other apartment finished within 30 seconds") && t) TerminateThread(t, 1);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  CoInitialize(nullptr);
  g_lib = LoadLibraryW(argv[1]);
  {
    // The inner block ends the case before the return below, so its result line is printed first.
    check::Case c("load PIK.ocx");
    c.That(g_lib != nullptr, "LoadLibrary");
  }
  if (!g_lib) return 1;
  g_get = reinterpret_cast<GetClassObject>(GetProcAddress(g_lib, "DllGetClassObject"));
  g_canUnload = reinterpret_cast<CanUnloadNow>(GetProcAddress(g_lib, "DllCanUnloadNow"));
  TestOwnerMisuse();
  TestUnloadCounting();
  TestFactories();
  TestEarlyBound();
  TestLateBound();
  {
    // Also guards the next step: FreeLibrary must not unload code that a live object still needs.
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
    ComPtr<_PIK> p = g_get ? NewPik(c) : ComPtr<_PIK>();
    if (p) {
      msgbox::Box box;
      // ShowPik blocks this thread while its message box is open, so a second thread has to close
      // it. The 20-second limit lets that thread give up waiting if no box appears.
      std::thread user([&] {
        if (msgbox::WaitFor(box, 20000)) msgbox::Dismiss(box);
      });
      VARIANT_BOOL r = 1;
      c.Hr(p->ShowPik(&r), "ShowPik");
      // The join must come before box.text is read, as the other thread fills `box`, and before
      // `box` goes out of scope.
      user.join();
      c.Eq(r, VARIANT_FALSE, "ShowPik without a connection");
      c.Eq(box.text, std::wstring(L"Active Connection may not be initialised or SQL Query may be wrong."),
           "the open-failure message");
    }
  }
  TestByProgId();
  TestOtherApartment();
  CoUninitialize();
  return check::Failures();
}
