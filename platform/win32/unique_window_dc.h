// The owner of a window's device context from GetDC, given back with
// ReleaseDC.
#pragma once

#include <windows.h>

namespace win32 {

class UniqueWindowDC {
 public:
  explicit UniqueWindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~UniqueWindowDC() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  UniqueWindowDC(const UniqueWindowDC&) = delete;
  UniqueWindowDC& operator=(const UniqueWindowDC&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

}  // namespace win32
