#include "platform/win32/application_name.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace win32 {

namespace {

// The host application's name, for the title of message boxes: the file
// description of its program's version block (what the maker calls it),
// else the program's file name without its folder and extension.
std::wstring ReadApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"PIK";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  if (DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored)) {
    std::vector<BYTE> block(size);
    struct Translation {
      WORD language, codePage;
    };
    Translation* t = nullptr;
    UINT tlen = 0;
    if (GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &tlen) &&
        tlen >= sizeof(Translation)) {
      wchar_t key[64];
      swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", t->language, t->codePage);
      wchar_t* text = nullptr;
      UINT len = 0;
      if (VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&text), &len) && text && len > 1) {
        std::wstring name(text, wcsnlen(text, len));
        if (!name.empty()) return name;
      }
    }
  }
  size_t slash = path.find_last_of(L"\\/");
  std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) file.resize(dot);
  return file;
}

}  // namespace

// Read once: it does not change while the process runs.
const std::wstring& ApplicationName() {
  static const std::wstring name = ReadApplicationName();
  return name;
}

}  // namespace win32
