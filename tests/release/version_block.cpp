// Prints a file's version block: the fixed part's file and product
// versions, then every text of the US English string table that a
// release's file must carry, one "key|value" line each ("<absent>" when
// missing).
//
//   version_block <file>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Put(const std::wstring& line) {
  // UTF-8 needs at most three bytes for one UTF-16 unit, so this buffer holds the longest result,
  // and the extra two bytes keep it from being empty for an empty line.
  std::string out(line.size() * 4 + 2, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  std::printf("%s\n", out.c_str());
}

std::wstring Quad(DWORD ms, DWORD ls) {
  return std::to_wstring(HIWORD(ms)) + L"." + std::to_wstring(LOWORD(ms)) + L"." + std::to_wstring(HIWORD(ls)) +
         L"." + std::to_wstring(LOWORD(ls));
}

}  // namespace

// Returns 2 for wrong usage and 1 when the block cannot be read. Missing texts are only printed as
// such and still give 0.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (!size) {
    std::fprintf(stderr, "version_block: no version block\n");
    return 1;
  }
  // The pointers that VerQueryValueW hands out point into this buffer, so it must outlive every
  // use of them.
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, block.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed) return 1;
  Put(L"fixed file version|" + Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
  Put(L"fixed product version|" + Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  const wchar_t* keys[] = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                           L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};
  for (const wchar_t* key : keys) {
    // The path names one table only, so a text held under another language or code page prints as
    // "<absent>".
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    wchar_t* value = nullptr;
    UINT chars = 0;
    const bool found =
        VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars) && value;
    Put(std::wstring(key) + L"|" + (found ? std::wstring(value) : L"<absent>"));
  }
  return 0;
}
