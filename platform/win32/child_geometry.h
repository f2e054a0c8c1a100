// A child window of a form, placed in twips.
#pragma once

#include <windows.h>

#include "host/geometry.h"
#include "host/control_host.h"
#include "platform/win32/screen.h"

namespace win32 {

// A child window placed in twips; the values set are kept as given and the
// window is placed at the nearest pixels.
class ChildGeometry : public host::ControlGeometry {
 public:
  ChildGeometry(HWND hwnd, const host::ControlDesign& d)
      : hwnd_(hwnd), left_(d.left), top_(d.top), width_(d.width), height_(d.height) {
    Place();
  }
  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetLeft(float v) override { left_ = v, Place(); }
  void SetTop(float v) override { top_ = v, Place(); }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    width_ = v, Place();
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    height_ = v, Place();
  }
  HWND Hwnd() const { return hwnd_; }

 private:
  void Place() {
    // Painted when shown; a hidden form is laid out without repainting.
    MoveWindow(hwnd_, ToPixelsX(left_), ToPixelsY(top_), ToPixelsX(width_), ToPixelsY(height_),
               IsWindowVisible(hwnd_));
  }
  HWND hwnd_;
  float left_, top_, width_, height_;
};

}  // namespace win32
