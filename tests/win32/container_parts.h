// The parts of a container that the control tests play themselves: a
// property bag that records what passes through it, an error log, a
// property-notify sink, a client site with ambient properties and an
// in-place site (and one that is also a control site), and a memory bitmap
// to draw into.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pik_h.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/scoped_selection.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_variant.h"
#include "platform/win32/unique_window_dc.h"

namespace parts {

using win32::Adopt;
using win32::ComObject;
using win32::ComPtr;
using win32::Interface;
using win32::UniqueBstr;
using win32::UniqueVariant;

// A text variant.
inline UniqueVariant Text(std::wstring_view s) { return UniqueVariant::Text(UniqueBstr(s)); }

// The interface id of an owner's interface, for a call that fills it:
// f(parts::IidOf(p), p.OutVoid()).
template <class T>
REFIID IidOf(const ComPtr<T>&) {
  return __uuidof(T);
}

// QueryInterface into `out`, the interface id taken from its type.
template <class T, class U>
HRESULT As(const ComPtr<T>& from, ComPtr<U>* out) {
  return from.As(__uuidof(U), *out);
}

// ------------------------------------------------------------ property bag

// Keeps entries in the order written; logs every read and write with its
// name and variant type.
class RecordingBag final : public ComObject<Interface<IPropertyBag, IID_IPropertyBag>> {
 public:
  struct Entry {
    std::wstring name;
    UniqueVariant value;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<std::wstring, VARTYPE>> reads;   // name, type asked for
  std::vector<std::pair<std::wstring, VARTYPE>> writes;  // name, type written

  void Put(const std::wstring& name, const UniqueVariant& v) {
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

  STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    reads.emplace_back(name, V_VT(v));
    const Entry* e = Find(name);
    if (!e) return E_INVALIDARG;
    return VariantCopy(v, const_cast<VARIANT*>(e->value.Get()));
  }
  STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
    writes.emplace_back(name, V_VT(v));
    Put(name, UniqueVariant::Copy(*v));
    return S_OK;
  }
};

class ErrorLog final : public ComObject<Interface<IErrorLog, IID_IErrorLog>> {
 public:
  std::vector<std::pair<std::wstring, HRESULT>> errors;
  STDMETHODIMP AddError(LPCOLESTR name, EXCEPINFO* info) override {
    errors.emplace_back(name, info ? info->scode : S_OK);
    return S_OK;
  }
};

class NotifySink final : public ComObject<Interface<IPropertyNotifySink, IID_IPropertyNotifySink>> {
 public:
  std::vector<DISPID> changed;
  STDMETHODIMP OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
};

// ------------------------------------------------------------------- site

// A container's place for one control: ambient UserMode through IDispatch,
// and in-place activation in `window` at `pos`; `Extra` rows add the
// interfaces of a richer site.
template <class... Extra>
class SiteOf : public ComObject<Interface<IOleClientSite, IID_IOleClientSite>, Interface<IDispatch, IID_IDispatch>,
                                Interface<IOleInPlaceSite, IID_IOleWindow, IID_IOleInPlaceSite>, Extra...> {
 public:
  bool userMode = false;
  HWND window = nullptr;
  RECT pos = {0, 0, 0, 0};
  int activations = 0, deactivations = 0;
  std::vector<RECT> posRequests;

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

class Site final : public SiteOf<> {};

// A site that is also a control site, as a designer's form is: it answers
// ShowPropertyFrame with `frameAnswer` (S_OK: it showed its own frame) and
// counts the calls.
class ControlSite final : public SiteOf<Interface<IOleControlSite, IID_IOleControlSite>> {
 public:
  HRESULT frameAnswer = S_OK;
  int frameCalls = 0;

  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** d) override {
    *d = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override {
    ++frameCalls;
    return frameAnswer;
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
    dc_.Reset(CreateCompatibleDC(nullptr));
    bmp_.Reset(CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
    select_.emplace(dc_.Get(), bmp_.Get());
    for (int i = 0; i < w * h; ++i) bits_[i] = 0xFFFFFF;
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HDC dc() const { return dc_.Get(); }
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
  // Given back in reverse: the selection first, then the bitmap, the DC.
  win32::UniqueMemoryDC dc_;
  win32::UniqueBitmap bmp_;
  std::optional<win32::ScopedSelection> select_;
  std::uint32_t* bits_ = nullptr;
};

inline bool Dark(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 128; }

inline int ScreenDpi() {
  win32::UniqueWindowDC screen(nullptr);
  return GetDeviceCaps(screen.Get(), LOGPIXELSX);
}

inline LONG HimetricToPixels(LONG himetric) { return MulDiv(himetric, ScreenDpi(), 2540); }

}  // namespace parts
