// The owner of one handle of a kind whose single closing function is
// `Close`, and the kinds the library and its binding hold: registry keys,
// windows, GDI objects, icons, global and local memory, activation
// contexts. `Null` is the value that means "none".
#pragma once

#include <windows.h>

#include <utility>

namespace win32 {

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
  // The address that a call fills; what was held is closed first.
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

using UniqueRegKey = UniqueHandle<HKEY, &RegCloseKey>;
using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIcon>;
using UniqueBitmap = UniqueHandle<HBITMAP, &DeleteObject>;
using UniqueFont = UniqueHandle<HFONT, &DeleteObject>;
using UniqueBrush = UniqueHandle<HBRUSH, &DeleteObject>;
using UniquePen = UniqueHandle<HPEN, &DeleteObject>;
using UniqueMemoryDC = UniqueHandle<HDC, &DeleteDC>;  // from CreateCompatibleDC / CreateDC
using UniqueGlobal = UniqueHandle<HGLOBAL, &GlobalFree>;
using UniqueLocal = UniqueHandle<HLOCAL, &LocalFree>;
using UniqueActCtx = UniqueHandle<HANDLE, &ReleaseActCtx>;

}  // namespace win32
