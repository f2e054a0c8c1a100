// Registry helper for the registration tests: makes a volatile key (under
// which no lasting key can be made, so that a registration writing below it
// fails half-way) and deletes it again.
//
//   regtool volatile <key below HKEY_CLASSES_ROOT>
//   regtool delete <key below HKEY_CLASSES_ROOT>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (std::wcscmp(argv[1], L"volatile") == 0) {
    HKEY key;
    DWORD disposition;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, argv[2], 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition);
    if (rc != ERROR_SUCCESS) return 1;
    RegCloseKey(key);
    return disposition == REG_CREATED_NEW_KEY ? 0 : 1;
  }
  if (std::wcscmp(argv[1], L"delete") == 0) return RegDeleteKeyW(HKEY_CLASSES_ROOT, argv[2]) == ERROR_SUCCESS ? 0 : 1;
  return 2;
}
