#include "platform/win32/screen.h"

#include <windows.h>

#include <cmath>

#include "platform/win32/unique_window_dc.h"

namespace win32 {

namespace {
constexpr int kDefaultDpi = 96;
}  // namespace

int Dpi(int index) {
  UniqueWindowDC screen(nullptr);
  int dpi = screen ? GetDeviceCaps(screen.Get(), index) : kDefaultDpi;
  return dpi > 0 ? dpi : kDefaultDpi;
}

int ToPixelsX(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int ToPixelsY(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

// The screen's pixels per inch, read once: the process is not aware of
// changes to it at run time.
float TwipsPerPixelX() {
  static const float tpp = 1440.0f / static_cast<float>(Dpi(LOGPIXELSX));
  return tpp;
}
float TwipsPerPixelY() {
  static const float tpp = 1440.0f / static_cast<float>(Dpi(LOGPIXELSY));
  return tpp;
}

}  // namespace win32
