// Runs beside a script under test: answers every message box it finds with
// OK and writes one line per box, "<style>|<title>|<text>", to a file.
// Stops after `seconds` or when the stop file appears. With "pick", it also
// picks the first row of every pick dialog shown, with the key a user
// would press (Enter: the first row is selected when the dialog opens), and
// logs "dialog|<title>|<rows>".
//
//   msgbox_watch <log file> <stop file> <seconds> [pick]
#include <cstdio>
#include <cwchar>
#include <string>

#include "msgbox.h"

#include <commctrl.h>

void Log(const wchar_t* file, const std::wstring& line) {
  char utf8[8192] = {};
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8, sizeof utf8, nullptr,
                              nullptr);
  FILE* f = _wfopen(file, L"ab");
  if (f) {
    std::fwrite(utf8, 1, static_cast<size_t>(n), f);
    std::fclose(f);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) return 2;
  const bool pick = argc == 5 && std::wcscmp(argv[4], L"pick") == 0;
  HWND lastDialog = nullptr;
  DWORD limit = static_cast<DWORD>(_wtoi(argv[3])) * 1000;
  DWORD start = GetTickCount();
  HWND last = nullptr;
  while (GetTickCount() - start < limit && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
    msgbox::Box box;
    if (msgbox::Find(box) && box.hwnd != last) {
      Log(argv[1], std::to_wstring(box.style) + L"|" + box.title + L"|" + box.text + L"\n");
      last = box.hwnd;
      msgbox::Dismiss(box);
    }
    HWND d = pick ? FindWindowW(L"PikFormWindow", nullptr) : nullptr;
    while (d && !IsWindowVisible(d)) d = FindWindowExW(nullptr, d, L"PikFormWindow", nullptr);
    if (d && d != lastDialog && IsWindowEnabled(d)) {
      lastDialog = d;
      HWND list = FindWindowExW(d, nullptr, L"SysListView32", nullptr);
      int rows = list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : -1;
      wchar_t title[256] = {};
      GetWindowTextW(d, title, 256);
      Log(argv[1], L"dialog|" + std::wstring(title) + L"|" + std::to_wstring(rows) + L"\n");
      PostMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
    }
    Sleep(30);
  }
  return 0;
}
