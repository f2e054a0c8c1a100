// The parts of a container that the control tests play themselves: a
// property bag that records what passes through it, an error log, a
// property-notify sink, a client site with ambient properties and an
// in-place site, and a memory bitmap to draw into.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "pik_h.h"

namespace parts {

using Microsoft::WRL::ComPtr;

struct Bstr {
  BSTR b = nullptr;
  Bstr() = default;
  explicit Bstr(const std::wstring& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~Bstr() { SysFreeString(b); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  std::wstring str() const { return b ? std::wstring(b, SysStringLen(b)) : L""; }
};

struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  Variant(const Variant& o) {
    VariantInit(&v);
    VariantCopy(&v, const_cast<VARIANT*>(&o.v));
  }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(&v, const_cast<VARIANT*>(&o.v));
    return *this;
  }
  ~Variant() { VariantClear(&v); }
  static Variant Text(const std::wstring& s) {
    Variant r;
    V_VT(&r.v) = VT_BSTR;
    V_BSTR(&r.v) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return r;
  }
  static Variant I2(short i) {
    Variant r;
    V_VT(&r.v) = VT_I2;
    V_I2(&r.v) = i;
    return r;
  }
  static Variant I4(long i) {
    Variant r;
    V_VT(&r.v) = VT_I4;
    V_I4(&r.v) = i;
    return r;
  }
  static Variant R8(double d) {
    Variant r;
    V_VT(&r.v) = VT_R8;
    V_R8(&r.v) = d;
    return r;
  }
};

// Reference counting for the test's own COM objects; each derives from its
// interfaces and answers QueryInterface itself.
template <class Self>
class Counted {
 public:
  virtual ~Counted() = default;
  ULONG Add() { return ++refs_; }
  ULONG Drop() {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

#define PARTS_IUNKNOWN                                         \
  STDMETHODIMP_(ULONG) AddRef() override { return Add(); }     \
  STDMETHODIMP_(ULONG) Release() override { return Drop(); }

template <class T>
ComPtr<T> Adopt(T* p) {
  // Takes over the reference (this toolchain's Attach would add one).
  ComPtr<T> c;
  *c.ReleaseAndGetAddressOf() = p;
  return c;
}

// ------------------------------------------------------------ property bag

// Keeps entries in the order written; logs every read and write with its
// name and variant type.
class RecordingBag final : public IPropertyBag, public Counted<RecordingBag> {
 public:
  struct Entry {
    std::wstring name;
    Variant value;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<std::wstring, VARTYPE>> reads;   // name, type asked for
  std::vector<std::pair<std::wstring, VARTYPE>> writes;  // name, type written

  void Put(const std::wstring& name, const Variant& v) {
    for (Entry& e : entries)
      if (e.name == name) {
        e.value = v;
        return;
      }
    entries.push_back({name, v});
  }
  const Entry* Find(const std::wstring& name) const {
    for (const Entry& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyBag) {
      *ppv = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  PARTS_IUNKNOWN
  STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    reads.emplace_back(name, V_VT(v));
    const Entry* e = Find(name);
    if (!e) return E_INVALIDARG;
    return VariantCopy(v, const_cast<VARIANT*>(&e->value.v));
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
    writes.emplace_back(name, V_VT(v));
    Variant copy;
    VariantCopy(&copy.v, v);
    Put(name, copy);
    return S_OK;
  }
};

class ErrorLog final : public IErrorLog, public Counted<ErrorLog> {
 public:
  std::vector<std::pair<std::wstring, HRESULT>> errors;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IErrorLog) {
      *ppv = static_cast<IErrorLog*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  PARTS_IUNKNOWN
  STDMETHODIMP AddError(LPCOLESTR name, EXCEPINFO* info) override {
    errors.emplace_back(name, info ? info->scode : S_OK);
    return S_OK;
  }
};

class NotifySink final : public IPropertyNotifySink, public Counted<NotifySink> {
 public:
  std::vector<DISPID> changed;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyNotifySink) {
      *ppv = static_cast<IPropertyNotifySink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  PARTS_IUNKNOWN
  STDMETHODIMP OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
};

// ------------------------------------------------------------------- site

// A container's place for one control: ambient UserMode through IDispatch,
// and in-place activation in `window` at `pos`.
class Site final : public IOleClientSite, public IDispatch, public IOleInPlaceSite, public Counted<Site> {
 public:
  bool userMode = false;
  HWND window = nullptr;
  RECT pos = {0, 0, 0, 0};
  int activations = 0, deactivations = 0;
  std::vector<RECT> posRequests;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *ppv = static_cast<IOleInPlaceSite*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  PARTS_IUNKNOWN

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
    *m = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** c) override {
    *c = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != DISPID_AMBIENT_USERMODE || !result) return DISP_E_MEMBERNOTFOUND;
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = userMode ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* h) override {
    *h = window;
    return window ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return window ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override {
    ++activations;
    return S_OK;
  }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT p, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override {
    *frame = nullptr;
    *doc = nullptr;
    *p = pos;
    *clip = pos;
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override {
    ++deactivations;
    return S_OK;
  }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT r) override {
    posRequests.push_back(*r);
    return S_OK;
  }
};

// ----------------------------------------------------------------- bitmap

// A white 32-bit memory bitmap with a DC selected into it.
class Bitmap {
 public:
  Bitmap(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    for (int i = 0; i < w * h; ++i) bits_[i] = 0xFFFFFF;
  }
  ~Bitmap() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HDC dc() const { return dc_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // 0xRRGGBB
  std::uint32_t At(int x, int y) const {
    GdiFlush();
    return bits_[y * w_ + x] & 0xFFFFFF;
  }
  bool SameAs(const Bitmap& o) const {
    GdiFlush();
    if (o.w_ != w_ || o.h_ != h_) return false;
    for (int i = 0; i < w_ * h_; ++i)
      if ((bits_[i] & 0xFFFFFF) != (o.bits_[i] & 0xFFFFFF)) return false;
    return true;
  }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

inline bool Dark(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 128;
}

inline int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi;
}

inline LONG HimetricToPixels(LONG himetric) { return MulDiv(himetric, ScreenDpi(), 2540); }

}  // namespace parts
