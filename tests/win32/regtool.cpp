// Registry helper for the registration tests: makes a volatile key (under
// which no lasting key can be made, so that a registration writing below it
// fails half-way) and deletes it again; and tells which file a client of
// this program's bitness finds for the registered type library.
//
//   regtool volatile <key below HKEY_CLASSES_ROOT>
//   regtool delete <key below HKEY_CLASSES_ROOT>
//   regtool typelib        prints "<path>|<win32 or win64>" of the library
//                          that the registry gives this bitness
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

#include "pik_h.h"

namespace {

const GUID& kLib = LIBID_prjjPIK;

int FoundTypeLib() {
  BSTR path = nullptr;
  if (FAILED(QueryPathOfRegTypeLib(kLib, 1, 0, 0, &path))) return 1;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(kLib, 1, 0, 0, &lib);
  const wchar_t* system = L"?";
  if (SUCCEEDED(hr)) {
    TLIBATTR* la = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&la))) {
      system = la->syskind == SYS_WIN64 ? L"win64" : la->syskind == SYS_WIN32 ? L"win32" : L"?";
      lib->ReleaseTLibAttr(la);
    }
    lib->Release();
  }
  std::wprintf(L"%ls|%ls\n", path, system);
  SysFreeString(path);
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"typelib") == 0) return FoundTypeLib();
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
