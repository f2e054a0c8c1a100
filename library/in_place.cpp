// In-place activation: the control shows its face in a child window of the
// container's, placed where the container says. The window exists while
// the control is active in place and is visible at design time only.
#include <cmath>
#include <mutex>

#include "pik_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/screen.h"

namespace pik {

namespace {

constexpr wchar_t kFaceWindowClass[] = L"PikFaceWindow";

// The window class lives while any face window does.
class FaceWindowClass {
 public:
  // The count rises only after registration has succeeded, so a failed first call leaves it at
  // zero and the next call tries again. Each true answer must be paired with one Release.
  static bool Acquire() {
    std::lock_guard<std::mutex> hold(lock_);
    if (users_ == 0) {
      WNDCLASSEXW wc = {sizeof wc};
      wc.lpfnWndProc = Procedure;
      wc.hInstance = Module();
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      wc.lpszClassName = kFaceWindowClass;
      if (!RegisterClassExW(&wc)) return false;
    }
    ++users_;
    return true;
  }
  static void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    // Windows refuses to unregister a class that still has windows, so the last window must be
    // destroyed before this call.
    if (--users_ == 0) UnregisterClassW(kFaceWindowClass, Module());
  }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static inline std::mutex lock_;
  static inline int users_ = 0;
};

class Painting {
 public:
  explicit Painting(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
  ~Painting() { EndPaint(hwnd_, &ps_); }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND hwnd_;
  // Must stay declared before dc_: members are initialized in this order, and clearing ps_ after
  // BeginPaint had filled it would hand EndPaint an empty structure.
  PAINTSTRUCT ps_ = {};
  HDC dc_;
};

// The object arrives as the last argument of CreateWindowExW, is stored with the window at
// WM_NCCREATE and is cleared at WM_NCDESTROY. Outside that span the pointer is null, so the
// painting cases test it.
LRESULT CALLBACK FaceWindowClass::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* object = reinterpret_cast<PikObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
      break;
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    case WM_ERASEBKGND: return 1;  // the face covers the whole window
    case WM_PAINT: {
      // Made even without an object to draw: BeginPaint validates the window, and without it
      // WM_PAINT would keep coming.
      Painting p(hwnd);
      RECT r;
      GetClientRect(hwnd, &r);
      if (object && p.dc()) object->PaintFace(p.dc(), r);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT r;
      GetClientRect(hwnd, &r);
      if (object && wp) object->PaintFace(reinterpret_cast<HDC>(wp), r);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void PikObject::PaintFace(HDC dc, const RECT& bounds) {
  if (DesignMode()) site_.Face().Draw(dc, bounds);
}

// inPlaceSite_ marks the control as active and is set only once the window exists. After
// OnInPlaceActivate has succeeded, any later failure must be answered with OnInPlaceDeactivate, so
// that the site does not go on believing the control is active.
HRESULT PikObject::InPlaceActivate(IOleClientSite* activeSite) {
  if (inPlaceSite_) {
    ShowFaceWindow();
    return S_OK;
  }
  IOleClientSite* site = activeSite ? activeSite : clientSite_.Get();
  if (!site) return E_UNEXPECTED;
  ComPtr<IOleInPlaceSite> s;
  HRESULT hr = site->QueryInterface(IID_IOleInPlaceSite, s.OutVoid());
  if (FAILED(hr)) return hr;
  // A refusal is S_FALSE, which SUCCEEDED would let pass.
  if (s->CanInPlaceActivate() != S_OK) return OLEOBJ_S_CANNOT_DOVERB_NOW;
  hr = s->OnInPlaceActivate();
  if (FAILED(hr)) return hr;

  HWND parent = nullptr;
  ComPtr<IOleInPlaceFrame> frame;
  ComPtr<IOleInPlaceUIWindow> document;
  RECT pos = {}, clip = {};
  OLEINPLACEFRAMEINFO info = {sizeof info};
  hr = s->GetWindow(&parent);
  if (SUCCEEDED(hr)) hr = s->GetWindowContext(frame.Out(), document.Out(), &pos, &clip, &info);
  // Acquire runs only if the site's calls went well, so a failure before this point has no class
  // use to give back.
  if (SUCCEEDED(hr) && !FaceWindowClass::Acquire()) hr = HRESULT_FROM_WIN32(GetLastError());
  if (SUCCEEDED(hr)) {
    window_ = CreateWindowExW(0, kFaceWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, pos.left, pos.top,
                              pos.right - pos.left, pos.bottom - pos.top, parent, nullptr, Module(), this);
    if (!window_) {
      // The error is read before Release, whose own system calls could overwrite it. An error of 0
      // would turn into S_OK, and the next line keeps that from passing as success without a
      // window.
      hr = HRESULT_FROM_WIN32(GetLastError());
      if (SUCCEEDED(hr)) hr = E_FAIL;
      FaceWindowClass::Release();
    }
  }
  if (FAILED(hr)) {
    s->OnInPlaceDeactivate();
    return hr;
  }
  inPlaceSite_ = s;
  posRect_ = pos;
  ShowFaceWindow();
  return S_OK;
}

void PikObject::ShowFaceWindow() {
  // Invisible at run time: no window is shown.
  if (window_) ShowWindow(window_, DesignMode() ? SW_SHOWNA : SW_HIDE);
}

void PikObject::DestroyFaceWindow() {
  if (!window_) return;
  // The window goes first, since Release may unregister its class.
  DestroyWindow(window_);
  window_ = nullptr;
  FaceWindowClass::Release();
}

// ------------------------------------------------------------ IOleWindow

STDMETHODIMP PikObject::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = window_;
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP PikObject::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// ----------------------------------------------------- IOleInPlaceObject

STDMETHODIMP PikObject::InPlaceDeactivate() {
  if (!inPlaceSite_) return S_OK;
  DestroyFaceWindow();
  // The member is emptied before the site is told, so a nested InPlaceDeactivate returns at once,
  // while the local pointer keeps the site alive for the call.
  ComPtr<IOleInPlaceSite> s = std::move(inPlaceSite_);
  s->OnInPlaceDeactivate();
  return S_OK;
}

STDMETHODIMP PikObject::UIDeactivate() { return S_OK; }

STDMETHODIMP PikObject::SetObjectRects(LPCRECT pos, LPCRECT) {
  if (!pos) return E_POINTER;
  // Reversed rectangles are refused, but an empty one is accepted.
  if (pos->right < pos->left || pos->bottom < pos->top) return E_INVALIDARG;
  posRect_ = *pos;
  const LONG w = pos->right - pos->left, h = pos->bottom - pos->top;
  if (window_) SetWindowPos(window_, nullptr, pos->left, pos->top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // A new size in whole pixels is a resize; the control's own size, as the
  // screen shows it, is none.
  const win32::Face& face = site_.Face();
  // At 15 twips per pixel, a face 1000 twips wide shows as 67 pixels. Given back as 67, it would
  // become 1005 twips, and the stored size would drift without this test.
  if (w == std::lround(face.Width() / win32::TwipsPerPixelX()) &&
      h == std::lround(face.Height() / win32::TwipsPerPixelY()))
    return S_OK;
  return Run([&] {
    site_.Face().SetExtent(static_cast<float>(w) * win32::TwipsPerPixelX(),
                           static_cast<float>(h) * win32::TwipsPerPixelY());
  });
}

STDMETHODIMP PikObject::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

// ----------------------------------------------- IOleInPlaceActiveObject

STDMETHODIMP PikObject::TranslateAccelerator(LPMSG) { return S_FALSE; }
STDMETHODIMP PikObject::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP PikObject::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP PikObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP PikObject::EnableModeless(BOOL) { return S_OK; }

}  // namespace pik
