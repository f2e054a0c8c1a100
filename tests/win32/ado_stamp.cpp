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
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HMODULE m = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return 3;
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), L"TYPELIB");
  if (!r) return 4;
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
  std::vector<BYTE> tlb(p, p + SizeofResource(m, r));
  FreeLibrary(m);
  if (tlb.size() < 32 || std::memcmp(tlb.data(), "MSFT", 4) != 0) return 5;
  const DWORD version = 1;  // major 1 in the low word, minor 0 in the high word
  std::memcpy(tlb.data() + 24, &version, 4);
  FILE* f = _wfopen(argv[2], L"wb");
  if (!f) return 6;
  std::fwrite(tlb.data(), 1, tlb.size(), f);
  std::fclose(f);
  CoInitialize(nullptr);
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(argv[2], REGKIND_NONE, &lib);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(lib, argv[2], nullptr);
    lib->Release();
  }
  CoUninitialize();
  if (FAILED(hr)) {
    std::fprintf(stderr, "ado_stamp: 0x%08lX\n", static_cast<unsigned long>(hr));
    return 7;
  }
  return 0;
}
