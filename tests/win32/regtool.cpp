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
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_lent.h"

namespace {

const GUID& kLib = LIBID_prjjPIK;

int FoundTypeLib() {
  win32::UniqueBstr path;
  if (FAILED(QueryPathOfRegTypeLib(kLib, 1, 0, 0, path.Out()))) return 1;
  win32::ComPtr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(kLib, 1, 0, 0, lib.Out());
  const wchar_t* system = L"?";
  if (SUCCEEDED(hr)) {
    win32::UniqueLibAttr la;
    if (SUCCEEDED(lib->GetLibAttr(la.Out(lib.Get()))))
      system = la->syskind == SYS_WIN64 ? L"win64" : la->syskind == SYS_WIN32 ? L"win32" : L"?";
  }
  std::wprintf(L"%ls|%ls\n", path.Get(), system);
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"typelib") == 0) return FoundTypeLib();
  if (argc != 3) return 2;
  if (std::wcscmp(argv[1], L"volatile") == 0) {
    win32::UniqueRegKey key;
    DWORD disposition;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, argv[2], 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              key.Out(), &disposition);
    if (rc != ERROR_SUCCESS) return 1;
    return disposition == REG_CREATED_NEW_KEY ? 0 : 1;
  }
  if (std::wcscmp(argv[1], L"delete") == 0)
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, argv[2]) == ERROR_SUCCESS ? 0 : 1;
  return 2;
}
