// Prints what PIK.ocx's own registration writes as WiX registry rows, so
// that an installer package carries exactly the library's registration and
// no copy of it. The library registers itself with HKEY_CLASSES_ROOT
// redirected to a scratch key of the current user's; every key and value
// found there becomes one row. The file's own path is written as the WiX
// reference to the installed file.
//
//   reg_capture <PIK.ocx> <WiX file id>   > rows.wxi
//
// Exit status 0 on success; 1 with a message on standard error otherwise.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace {

using win32::UniqueRegKey;
using Module = win32::UniqueHandle<HMODULE, &FreeLibrary>;

constexpr wchar_t kScratchParent[] = L"Software";
constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxValueName = 16384;

struct Failure {
  std::wstring what;
  LONG code;
};

void Check(LONG rc, const wchar_t* what) {
  if (rc != ERROR_SUCCESS) throw Failure{what, rc};
}

// HKEY_CLASSES_ROOT redirected to `target` for this process while it lives.
class ClassesRootOverride {
 public:
  explicit ClassesRootOverride(HKEY target) {
    Check(RegOverridePredefKey(HKEY_CLASSES_ROOT, target), L"RegOverridePredefKey");
  }
  ~ClassesRootOverride() { RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr); }
  ClassesRootOverride(const ClassesRootOverride&) = delete;
  ClassesRootOverride& operator=(const ClassesRootOverride&) = delete;
};

// A key below HKCU\Software, removed with everything below it. Not a
// volatile one: no lasting key could be made below it.
class ScratchKey {
 public:
  ScratchKey() {
    name_ = L"PIK-reg-capture-" + std::to_wstring(GetCurrentProcessId());
    UniqueRegKey parent;
    Check(RegOpenKeyExW(HKEY_CURRENT_USER, kScratchParent, 0, KEY_ALL_ACCESS, parent.Out()),
          L"open HKCU\\Software");
    RegDeleteTreeW(parent.Get(), name_.c_str());
    Check(RegCreateKeyExW(parent.Get(), name_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, key_.Out(), nullptr),
          L"create the scratch key");
  }
  ~ScratchKey() {
    key_.Reset();
    UniqueRegKey parent;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kScratchParent, 0, KEY_ALL_ACCESS, parent.Out()) == ERROR_SUCCESS)
      RegDeleteTreeW(parent.Get(), name_.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  HKEY Get() const { return key_.Get(); }

 private:
  std::wstring name_;
  UniqueRegKey key_;
};

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// A text for an attribute of the Registry table's formatted columns: the
// brackets the installer would read as references are escaped, and a
// leading '#' (a typed value to the installer) is doubled.
std::wstring Formatted(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L'[') out += L"[\\[]";
    else if (c == L']') out += L"[\\]]";
    else out += c;
  }
  if (!out.empty() && out[0] == L'#') out.insert(0, 1, L'#');
  return out;
}

// The file's path, wherever it stands in a value, becomes [#id].
std::wstring WithFileReference(const std::wstring& value, const std::wstring& path, const std::wstring& id) {
  const std::wstring lowValue = Lower(value), lowPath = Lower(path);
  std::wstring out;
  size_t pos = 0;
  for (;;) {
    size_t at = lowPath.empty() ? std::wstring::npos : lowValue.find(lowPath, pos);
    out += Formatted(value.substr(pos, at == std::wstring::npos ? std::wstring::npos : at - pos));
    if (at == std::wstring::npos) return out;
    out += L"[#" + id + L"]";
    pos = at + path.size();
  }
}

std::wstring Xml(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default:
        if (c < L' ') throw Failure{L"a control character in a registry text", ERROR_INVALID_DATA};
        out += c;
    }
  }
  return out;
}

struct Writer {
  std::wstring path, id;
  std::vector<std::wstring> rows;

  void Row(const std::wstring& key, const std::wstring& name, const wchar_t* type, const std::wstring& value) {
    std::wstring row = L"<RegistryValue Root=\"HKCR\" Key=\"" + Xml(Formatted(key)) + L"\"";
    if (!name.empty()) row += L" Name=\"" + Xml(name) + L"\"";
    row += L" Type=\"" + std::wstring(type) + L"\" Value=\"" + Xml(value) + L"\"/>";
    rows.push_back(std::move(row));
  }

  // Every value of `key` (at `at` below the classes root), then its subkeys.
  void Walk(HKEY key, const std::wstring& at) {
    DWORD subkeys = 0, values = 0;
    Check(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr),
          L"RegQueryInfoKey");
    if (!at.empty() && subkeys == 0 && values == 0) {
      // A key that only has to exist: the Registry table's "*" name creates
      // it and takes it away on removal.
      Row(at, L"*", L"string", L"");
    }
    for (DWORD i = 0; i < values; ++i) {
      std::vector<wchar_t> name(kMaxValueName);
      DWORD nameLen = kMaxValueName, type = 0, size = 0;
      Check(RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, nullptr, &size), L"RegEnumValue");
      std::vector<BYTE> data(size + sizeof(wchar_t));
      nameLen = kMaxValueName;
      Check(RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &size), L"RegEnumValue");
      std::wstring valueName(name.data(), nameLen);
      if (at.empty()) throw Failure{L"a value at the classes root itself", ERROR_INVALID_DATA};
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        Row(at, valueName, type == REG_SZ ? L"string" : L"expandable", WithFileReference(text, path, id));
      } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), sizeof v);
        Row(at, valueName, L"integer", std::to_wstring(v));
      } else {
        throw Failure{L"a registry value of a type the rows do not carry, at " + at, ERROR_INVALID_DATA};
      }
    }
    for (DWORD i = 0; i < subkeys; ++i) {
      wchar_t name[kMaxKeyName];
      DWORD len = kMaxKeyName;
      Check(RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr), L"RegEnumKeyEx");
      UniqueRegKey sub;
      Check(RegOpenKeyExW(key, name, 0, KEY_READ, sub.Out()), L"RegOpenKeyEx");
      Walk(sub.Get(), at.empty() ? std::wstring(name) : at + L"\\" + name);
    }
  }
};

void PutUtf8(const std::wstring& line) {
  std::string out(line.size() * 4 + 2, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reg_capture <PIK.ocx> <WiX file id>\n");
    return 2;
  }
  try {
    Writer w;
    w.id = argv[2];
    ScratchKey scratch;
    {
      Module lib(LoadLibraryW(argv[1]));
      if (!lib) throw Failure{L"cannot load the library", static_cast<LONG>(GetLastError())};
      wchar_t loaded[MAX_PATH * 2] = {};
      GetModuleFileNameW(lib.Get(), loaded, MAX_PATH * 2);
      w.path = loaded;
      using Entry = HRESULT(STDAPICALLTYPE*)();
      auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(lib.Get(), "DllRegisterServer")));
      if (!reg) throw Failure{L"the library exports no DllRegisterServer", ERROR_PROC_NOT_FOUND};
      ClassesRootOverride redirect(scratch.Get());
      HRESULT hr = reg();
      if (FAILED(hr)) throw Failure{L"DllRegisterServer failed", hr};
    }
    w.Walk(scratch.Get(), L"");
    if (w.rows.empty()) throw Failure{L"the registration wrote nothing", ERROR_INVALID_DATA};
    for (const std::wstring& row : w.rows) PutUtf8(row);
    return 0;
  } catch (const Failure& f) {
    std::fwprintf(stderr, L"reg_capture: %ls (0x%08lx)\n", f.what.c_str(), static_cast<unsigned long>(f.code));
    return 1;
  }
}
