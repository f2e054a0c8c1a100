// Finds the message boxes that the control shows, reads their text, title
// and style, and closes them with their OK button, as a user would.
#pragma once

#include <windows.h>

#include <string>

namespace msgbox {

struct Box {
  HWND hwnd = nullptr;
  std::wstring text;
  std::wstring title;
  int style = -1;             // 0: OK only; 16: critical mark and OK; -1: something else
  HWND owner = nullptr;       // the window it belongs to
  bool ownerEnabled = false;  // whether the user could still use that one
};

inline std::wstring TextOf(HWND h) {
  wchar_t buf[2048] = {};
  GetWindowTextW(h, buf, 2048);
  return buf;
}

// A visible message box of any process: a dialog-class window with the
// message text control (id 0xFFFF).
inline bool Find(Box& box) {
  HWND h = nullptr;
  while ((h = FindWindowExW(nullptr, h, L"#32770", nullptr)) != nullptr) {
    if (!IsWindowVisible(h)) continue;
    HWND text = GetDlgItem(h, 0xFFFF);
    if (!text) continue;
    box.hwnd = h;
    box.text = TextOf(text);
    box.title = TextOf(h);
    box.owner = GetWindow(h, GW_OWNER);
    box.ownerEnabled = box.owner && IsWindowEnabled(box.owner);
    // The icon control: id 0x14 on Windows, 0x440 in Wine's message box.
    HWND icon = GetDlgItem(h, 0x14);
    if (!icon) icon = GetDlgItem(h, 0x440);
    bool hasIcon = icon && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
    bool okOnly = GetDlgItem(h, IDOK) && !GetDlgItem(h, IDCANCEL) && !GetDlgItem(h, IDYES) &&
                  !GetDlgItem(h, IDNO) && !GetDlgItem(h, IDRETRY) && !GetDlgItem(h, IDABORT);
    box.style = !okOnly ? -1 : hasIcon ? 16 : 0;
    return true;
  }
  return false;
}

inline void Dismiss(const Box& box) { PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Waits up to `ms` for a box.
inline bool WaitFor(Box& box, DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (Find(box)) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace msgbox
