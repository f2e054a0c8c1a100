// Runs beside a script under test: answers every message box it finds with
// OK and writes one line per box, "<style>|<title>|<text>", to a file.
// Stops after `seconds` or when the stop file appears.
//
//   msgbox_watch <log file> <stop file> <seconds>
#include <cstdio>
#include <cwchar>
#include <string>

#include "msgbox.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  DWORD limit = static_cast<DWORD>(_wtoi(argv[3])) * 1000;
  DWORD start = GetTickCount();
  HWND last = nullptr;
  while (GetTickCount() - start < limit && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
    msgbox::Box box;
    if (msgbox::Find(box) && box.hwnd != last) {
      std::wstring line = std::to_wstring(box.style) + L"|" + box.title + L"|" + box.text + L"\n";
      char utf8[8192] = {};
      int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8, sizeof utf8, nullptr, nullptr);
      FILE* f = _wfopen(argv[1], L"ab");
      if (f) {
        std::fwrite(utf8, 1, static_cast<size_t>(n), f);
        std::fclose(f);
      }
      last = box.hwnd;
      msgbox::Dismiss(box);
    }
    Sleep(30);
  }
  return 0;
}
