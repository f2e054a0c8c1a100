// The screen's resolution: its pixels per inch, and twips (1/1440 inch) as
// the nearest pixels.
#pragma once

namespace win32 {

// Pixels per inch for GetDeviceCaps' LOGPIXELSX or LOGPIXELSY; 96 when the
// screen does not say.
int Dpi(int index);

// Twips per pixel of the screen, horizontally and vertically.
float TwipsPerPixelX();
float TwipsPerPixelY();

int ToPixelsX(float twips);
int ToPixelsY(float twips);

}  // namespace win32
