#include "platform/win32/form_icon.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/scoped_selection.h"
#include "platform/win32/unique_window_dc.h"

namespace win32 {

// The dialog's icon, drawn here: a small list with a highlighted row.
UniqueIcon MakeIcon(int size) {
  BITMAPV5HEADER bh = {};
  bh.bV5Size = sizeof bh;
  bh.bV5Width = size;
  bh.bV5Height = -size;
  bh.bV5Planes = 1;
  bh.bV5BitCount = 32;
  bh.bV5Compression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap color;
  {
    UniqueWindowDC screen(nullptr);
    color.Reset(
        CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS, &bits, nullptr, 0));
  }
  if (!color || !bits) return {};
  auto* px = static_cast<DWORD*>(bits);
  const int edge = size / 8, row = std::max(2, size / 6);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      DWORD c = 0xFFFFFF;  // white sheet
      if (x < edge / 2 || x >= size - edge / 2 || y < edge / 2 || y >= size - edge / 2) c = 0x000080;
      else if (y >= edge + row && y < edge + 2 * row) c = 0x000080;  // the chosen row, navy
      else if ((y - edge) % row == row - 1) c = 0x808080;            // row rules, grey
      px[y * size + x] = c;
    }
  UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  {
    UniqueMemoryDC mdc(CreateCompatibleDC(nullptr));
    ScopedSelection select(mdc.Get(), mask.Get());
    PatBlt(mdc.Get(), 0, 0, size, size, BLACKNESS);  // every pixel opaque
  }
  // The icon gets copies of both bitmaps.
  ICONINFO ii = {TRUE, 0, 0, mask.Get(), color.Get()};
  return UniqueIcon(CreateIconIndirect(&ii));
}

}  // namespace win32
