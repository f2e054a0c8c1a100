// DllRegisterServer and DllUnregisterServer: the type library and the
// class records of PIK and PropPik. A registration that fails half-way
// takes back what it wrote, from a journal of every key it created and every
// value it set.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <iterator>
#include <string>
#include <vector>

#include "misc_status.h"
#include "pik_h.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_handle.h"
#include "server.h"

namespace {

using win32::UniqueRegKey;

constexpr wchar_t kPikProgId[] = L"prjjPIK.PIK";
constexpr wchar_t kPropPikProgId[] = L"prjjPIK.PropPik";
constexpr unsigned kToolboxBitmap = 30000;
// What component lists and object viewers show for the two classes.
constexpr wchar_t kPikName[] = L"PIK Control";
constexpr wchar_t kPropPikName[] = L"PIK Property Page";
// The control's one verb for a container's menu, as OleRegEnumVerbs reads
// it: "name,menu flags,verb attributes"; the primary verb (0) is the
// properties at design time, shown on the container's menu.
constexpr wchar_t kPropertiesVerb[] = L"&Properties...,0,2";

// The system this file's type library describes; the registry keeps the
// path of each system's file under its own key ("win32", "win64").
constexpr SYSKIND kOwnSystem = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr const wchar_t* kOwnPlatformKey = sizeof(void*) == 8 ? L"win64" : L"win32";

std::wstring GuidText(REFGUID guid) {
  wchar_t buf[40];
  StringFromGUID2(guid, buf, 40);
  return buf;
}

// One value of the registration: a key below HKEY_CLASSES_ROOT, a value
// name (empty: the key's default value) and its text. A null `data` marks a
// key that only has to exist.
struct Entry {
  std::wstring key;
  std::wstring name;
  const wchar_t* data;
  std::wstring text;
};

std::vector<Entry> ClassEntries(bool withShared) {
  const std::wstring path = pik::ModulePath();
  const std::wstring lib = GuidText(LIBID_prjjPIK);
  const std::wstring pik = L"CLSID\\" + GuidText(CLSID_PIK);
  const std::wstring prop = L"CLSID\\" + GuidText(CLSID_PropPik);
  auto text = [](std::wstring key, std::wstring name, std::wstring value) {
    return Entry{std::move(key), std::move(name), L"", std::move(value)};
  };
  std::vector<Entry> e = {
      text(pik, L"", kPikName),
      text(pik + L"\\InprocServer32", L"", path),
      text(pik + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
      text(pik + L"\\ProgID", L"", kPikProgId),
      Entry{pik + L"\\Control", L"", nullptr, L""},
      text(pik + L"\\MiscStatus\\1", L"", std::to_wstring(pik::kPikMiscStatus)),
      text(pik + L"\\ToolboxBitmap32", L"", path + L", " + std::to_wstring(kToolboxBitmap)),
      text(pik + L"\\TypeLib", L"", lib),
      text(pik + L"\\Verb\\0", L"", kPropertiesVerb),
      text(pik + L"\\Version", L"", L"1.0"),
      text(prop, L"", kPropPikName),
      text(prop + L"\\InprocServer32", L"", path),
      text(prop + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
      text(prop + L"\\ProgID", L"", kPropPikProgId),
      text(prop + L"\\TypeLib", L"", lib),
      text(prop + L"\\Version", L"", L"1.0"),
  };
  if (withShared) {
    // ProgID keys are shared between the 32-bit and 64-bit registry views.
    e.push_back(text(std::wstring(kPikProgId) + L"\\Clsid", L"", GuidText(CLSID_PIK)));
    e.push_back(text(std::wstring(kPropPikProgId) + L"\\Clsid", L"", GuidText(CLSID_PropPik)));
  }
  return e;
}

// What a registration changed, so that a failure can take it back.
class Journal {
 public:
  LONG Write(const Entry& e) {
    UniqueRegKey key;
    LONG rc = CreatePath(e.key, key);
    if (rc != ERROR_SUCCESS || !e.data) return rc;
    Old old{e.key, e.name, false, {}};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Get(), e.name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      old.existed = true;
      old.type = type;
      old.bytes.resize(size);
      RegQueryValueExW(key.Get(), e.name.c_str(), nullptr, &type, old.bytes.data(), &size);
    }
    rc = RegSetValueExW(key.Get(), e.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(e.text.c_str()),
                        static_cast<DWORD>((e.text.size() + 1) * sizeof(wchar_t)));
    if (rc == ERROR_SUCCESS) values_.push_back(std::move(old));
    return rc;
  }

  // Takes everything back, newest first.
  void Undo() {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
      UniqueRegKey key;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, it->key.c_str(), 0, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS)
        continue;
      if (it->existed)
        RegSetValueExW(key.Get(), it->name.c_str(), 0, it->type, it->bytes.data(),
                       static_cast<DWORD>(it->bytes.size()));
      else RegDeleteValueW(key.Get(), it->name.c_str());
    }
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteKeyW(HKEY_CLASSES_ROOT, it->c_str());
    values_.clear();
    created_.clear();
  }

 private:
  struct Old {
    std::wstring key, name;
    bool existed;
    std::vector<BYTE> bytes;
    DWORD type = REG_SZ;
  };

  // Creates each missing level of `path` and notes it.
  LONG CreatePath(const std::wstring& path, UniqueRegKey& out) {
    size_t pos = 0;
    for (;;) {
      size_t next = path.find(L'\\', pos);
      std::wstring part = path.substr(0, next);
      UniqueRegKey key;
      DWORD disposition = 0;
      LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, part.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_READ | KEY_WRITE, nullptr, key.Out(), &disposition);
      if (rc != ERROR_SUCCESS) return rc;
      if (disposition == REG_CREATED_NEW_KEY) created_.push_back(part);
      if (next == std::wstring::npos) {
        out = std::move(key);
        return ERROR_SUCCESS;
      }
      pos = next + 1;
    }
  }

  std::vector<Old> values_;
  std::vector<std::wstring> created_;
};

bool KeyIsEmpty(HKEY key) {
  DWORD subkeys = 0, values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  return subkeys == 0 && values == 0;
}

// Removes one value, then every level of its key that is left empty, up to
// the first level of the path. Keys that hold anything else stay.
void Remove(const Entry& e) {
  {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, e.key.c_str(), 0, KEY_READ | KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS &&
        e.data)
      RegDeleteValueW(key.Get(), e.name.c_str());
  }
  std::wstring path = e.key;
  for (;;) {
    bool empty;
    {
      UniqueRegKey key;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) break;
      empty = KeyIsEmpty(key.Get());
    }
    if (!empty || RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS) break;
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos) break;
    path.resize(cut);
    // The CLSID and Interface folders themselves are not ours.
    if (path == L"CLSID" || path == L"Interface") break;
  }
}

REGSAM OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// The in-process server path that the other registry view (32-bit from
// 64-bit, or back) has for `clsid`; empty when it has none.
std::wstring OtherViewServer(REFCLSID clsid) {
  std::wstring path = L"Software\\Classes\\CLSID\\" + GuidText(clsid) + L"\\InprocServer32";
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | OtherView(), key.Out()) != ERROR_SUCCESS)
    return {};
  wchar_t buf[MAX_PATH * 2] = {};
  DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
  LONG rc = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  return buf;
}

bool OtherViewHas(REFCLSID clsid) { return !OtherViewServer(clsid).empty(); }

HRESULT FromWin32(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

// The key below the type library's version that holds this file's path.
std::wstring OwnPathKey() { return L"TypeLib\\" + GuidText(LIBID_prjjPIK) + L"\\1.0\\0\\" + kOwnPlatformKey; }

// Whether this file's path is registered already (a registration again).
bool OwnPathRegistered() {
  UniqueRegKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, OwnPathKey().c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

HRESULT RegisterLibrary(Journal& journal) {
  win32::ComPtr<ITypeLib> lib;
  const std::wstring path = pik::ModulePath();
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Out());
  if (FAILED(hr)) return hr;
  // The platform writes the flags of the loaded library, which carry more
  // than the control flag; the registry gets the control flag alone, and an
  // empty help directory. Written once before the platform's registration
  // too, so that the journal holds the values as they were.
  const std::wstring version = L"TypeLib\\" + GuidText(LIBID_prjjPIK) + L"\\1.0";
  const Entry own[] = {Entry{OwnPathKey(), L"", L"", path}, Entry{version + L"\\FLAGS", L"", L"", L"2"},
                       Entry{version + L"\\HELPDIR", L"", L"", L""}};
  for (const Entry& e : own) {
    hr = FromWin32(journal.Write(e));
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) {
    std::wstring helpDir;  // empty: no help directory
    hr = RegisterTypeLib(lib.Get(), const_cast<LPOLESTR>(path.c_str()), helpDir.data());
  }
  for (size_t i = 1; SUCCEEDED(hr) && i < std::size(own); ++i) hr = FromWin32(journal.Write(own[i]));
  return hr;
}

// Takes this file's type library out of the registry. With the other
// bitness registered side by side, only this file's path goes: the keys both
// share (the library's version key, the interface records) stay for it, and
// so does its own path. Otherwise the platform removes the library whole.
HRESULT UnregisterLibrary() {
  if (OtherViewHas(CLSID_PIK) || OtherViewHas(CLSID_PropPik)) {
    Remove(Entry{OwnPathKey(), L"", L"", L""});
    return S_OK;
  }
  return UnRegisterTypeLib(LIBID_prjjPIK, 1, 0, 0, kOwnSystem);
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  Journal journal;
  const bool again = OwnPathRegistered();
  HRESULT hr = RegisterLibrary(journal);
  if (SUCCEEDED(hr)) {
    for (const Entry& e : ClassEntries(true)) {
      hr = FromWin32(journal.Write(e));
      if (FAILED(hr)) break;
    }
  }
  if (FAILED(hr)) {
    // A first registration takes the platform's records of the library
    // (the interface keys among them) back first; the journal then restores
    // every value as it was. A registration again keeps the earlier ones.
    if (!again) UnregisterLibrary();
    journal.Undo();
    return hr == E_ACCESSDENIED || hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ? hr : SELFREG_E_CLASS;
  }
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  std::vector<Entry> entries = ClassEntries(false);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) Remove(*it);
  const bool otherStays = OtherViewHas(CLSID_PIK) || OtherViewHas(CLSID_PropPik);
  if (!otherStays) {
    // The ProgIDs are shared between the views: they go with the last one.
    std::vector<Entry> all = ClassEntries(true);
    for (size_t i = entries.size(); i < all.size(); ++i) Remove(all[i]);
  }
  HRESULT hr = UnregisterLibrary();
  if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && hr != TYPE_E_LIBNOTREGISTERED) return hr;
  return S_OK;
}
