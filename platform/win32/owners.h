// Owners of the Windows resources that the library and its Windows binding
// hold: interface pointers, BSTRs, VARIANTs, EXCEPINFOs, registry keys,
// windows, GDI objects, device contexts, icons, global and local memory,
// and the descriptions that type information lends out.
// Each owner frees what it holds exactly once, on every path out, so no
// code calls Release, SysFreeString or a Close function by hand.
//
// Handing a resource over: Out() gives the address that a call fills (after
// freeing what was held); Detach() gives the resource away.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace win32 {

// An interface pointer: AddRef on copy, Release on destruction. Made from a
// plain pointer it takes a reference of its own; Adopt() takes over the
// reference that a call handed out. (The WRL ComPtr of this toolchain's
// headers adds a reference in Attach, unlike its documentation, so it is
// not used.)
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  static ComPtr Adopt(T* p) {
    ComPtr owner;
    owner.p_ = p;
    return owner;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The address that a call fills with a new reference; what was held is
  // released first.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }

  // QueryInterface into `out`.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out.OutVoid());
  }

 private:
  T* p_ = nullptr;
};

template <class T>
ComPtr<T> Adopt(T* p) {
  return ComPtr<T>::Adopt(p);
}

// ---------------------------------------------------------------- handles

// One handle of a kind whose single closing function is `Close`; `Null` is
// the value that means "none".
template <class Handle, auto Close, Handle Null = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Detach()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) Reset(o.Detach());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle Get() const { return h_; }
  explicit operator bool() const { return h_ != Null; }
  Handle* Out() {
    Reset();
    return &h_;
  }
  Handle Detach() { return std::exchange(h_, Null); }
  void Reset(Handle h = Null) {
    Handle old = std::exchange(h_, h);
    if (old != Null) Close(old);
  }

 private:
  Handle h_ = Null;
};

using RegKey = UniqueHandle<HKEY, &RegCloseKey>;
using OwnedWindow = UniqueHandle<HWND, &DestroyWindow>;
using Icon = UniqueHandle<HICON, &DestroyIcon>;
using Bitmap = UniqueHandle<HBITMAP, &DeleteObject>;
using Font = UniqueHandle<HFONT, &DeleteObject>;
using Brush = UniqueHandle<HBRUSH, &DeleteObject>;
using Pen = UniqueHandle<HPEN, &DeleteObject>;
using MemoryDC = UniqueHandle<HDC, &DeleteDC>;  // from CreateCompatibleDC / CreateDC
using Global = UniqueHandle<HGLOBAL, &GlobalFree>;
using Local = UniqueHandle<HLOCAL, &LocalFree>;
using ActCtx = UniqueHandle<HANDLE, &ReleaseActCtx>;

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDC {
 public:
  explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// An object selected into a device context for a scope; the previous one
// is selected again at its end.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~Selection() {
    if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// ------------------------------------------------------- automation values

// A BSTR. A null BSTR is the empty text, as automation treats it.
class Bstr {
 public:
  Bstr() = default;
  // Copies; check with bool() for an allocation that failed.
  explicit Bstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const char16_t* text, std::size_t length)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), static_cast<UINT>(length))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(Bstr&& o) noexcept : b_(o.Detach()) {}
  Bstr& operator=(Bstr&& o) noexcept {
    if (this != &o) {
      SysFreeString(b_);
      b_ = o.Detach();
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  // Takes over a BSTR that a call handed out.
  static Bstr Adopt(BSTR b) {
    Bstr owner;
    owner.b_ = b;
    return owner;
  }

  BSTR Get() const { return b_; }
  explicit operator bool() const { return b_ != nullptr; }
  BSTR* Out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  std::size_t Length() const { return SysStringLen(b_); }
  std::wstring_view View() const { return b_ ? std::wstring_view(b_, SysStringLen(b_)) : std::wstring_view(); }

 private:
  BSTR b_ = nullptr;
};

// A VARIANT, cleared on destruction and before it is filled again.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  ~Variant() { VariantClear(&v_); }
  Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      VariantClear(&v_);
      v_ = o.v_;
      VariantInit(&o.v_);
    }
    return *this;
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  static Variant I2(SHORT value) {
    Variant x;
    V_VT(&x.v_) = VT_I2;
    V_I2(&x.v_) = value;
    return x;
  }
  static Variant I4(LONG value) {
    Variant x;
    V_VT(&x.v_) = VT_I4;
    V_I4(&x.v_) = value;
    return x;
  }
  // Takes over the BSTR.
  static Variant Text(Bstr text) {
    Variant x;
    V_VT(&x.v_) = VT_BSTR;
    V_BSTR(&x.v_) = text.Detach();
    return x;
  }
  // Holds its own reference to the object.
  static Variant Object(IDispatch* object) {
    Variant x;
    V_VT(&x.v_) = VT_DISPATCH;
    V_DISPATCH(&x.v_) = object;
    if (object) object->AddRef();
    return x;
  }
  // An optional argument left out.
  static Variant Missing() {
    Variant x;
    V_VT(&x.v_) = VT_ERROR;
    V_ERROR(&x.v_) = DISP_E_PARAMNOTFOUND;
    return x;
  }

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARTYPE Type() const { return V_VT(&v_); }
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
  VARIANT v_;
};

// The three texts a failed dispatch call may leave in an EXCEPINFO.
class ExcepInfo {
 public:
  ExcepInfo() : e_{} {}
  ~ExcepInfo() { Clear(); }
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;

  EXCEPINFO* Get() { return &e_; }
  const EXCEPINFO* Get() const { return &e_; }
  // Asks the callee for the texts it fills in only on demand.
  void FillDeferred() {
    if (e_.pfnDeferredFillIn) {
      auto fill = e_.pfnDeferredFillIn;
      e_.pfnDeferredFillIn = nullptr;
      fill(&e_);
    }
  }

 private:
  void Clear() {
    SysFreeString(e_.bstrSource);
    SysFreeString(e_.bstrDescription);
    SysFreeString(e_.bstrHelpFile);
    e_ = {};
  }
  EXCEPINFO e_;
};

// --------------------------------------------------------- type information

// A description that a type library or type information lends out until it
// is given back with its own release function: fill it through Out(from).
template <class From, class Desc, void (STDMETHODCALLTYPE From::*Give)(Desc*)>
class Lent {
 public:
  Lent() = default;
  ~Lent() { Reset(); }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

  Desc** Out(From* from) {
    Reset();
    from_ = from;
    return &d_;
  }
  const Desc* operator->() const { return d_; }
  const Desc& operator*() const { return *d_; }
  explicit operator bool() const { return d_ != nullptr; }

 private:
  void Reset() {
    if (d_ && from_) (from_.Get()->*Give)(d_);
    d_ = nullptr;
    from_.Reset();
  }
  ComPtr<From> from_;
  Desc* d_ = nullptr;
};

using TypeAttr = Lent<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDesc = Lent<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using VarDesc = Lent<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>;
using LibAttr = Lent<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;

}  // namespace win32
