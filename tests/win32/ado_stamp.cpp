// Test-prefix setup: Wine's ADO objects look their type information up as
// version 1.0 of ADO's library, which nothing registers. This copies the
// type library out of Wine's msado15.dll, stamps the copy as version 1.0 and
// registers it, so that dispatch calls on Wine's ADO objects work.
//
//   ado_stamp <msado15.dll> <output .tlb>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  std::vector<BYTE> tlb;
  {
    win32::UniqueHandle<HMODULE, &FreeLibrary> module(LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE));
    HMODULE m = module.Get();
    if (!m) return 3;
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), L"TYPELIB");
    if (!r) return 4;
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
    tlb.assign(p, p + SizeofResource(m, r));
  }
  if (tlb.size() < 32 || std::memcmp(tlb.data(), "MSFT", 4) != 0) return 5;
  const DWORD version = 1;  // major 1 in the low word, minor 0 in the high word
  std::memcpy(tlb.data() + 24, &version, 4);
  {
    std::unique_ptr<FILE, int (*)(FILE*)> f(_wfopen(argv[2], L"wb"), &std::fclose);
    if (!f) return 6;
    std::fwrite(tlb.data(), 1, tlb.size(), f.get());
  }
  CoInitialize(nullptr);
  HRESULT hr;
  {
    win32::ComPtr<ITypeLib> lib;
    hr = LoadTypeLibEx(argv[2], REGKIND_NONE, lib.Out());
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(lib.Get(), argv[2], nullptr);
  }
  CoUninitialize();
  if (FAILED(hr)) {
    std::fprintf(stderr, "ado_stamp: 0x%08lX\n", static_cast<unsigned long>(hr));
    return 7;
  }
  return 0;
}
