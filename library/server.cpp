// The library's entry points besides registration: the process entry point,
// the class factories of PIK and PropPik, and the unload check.
#include "server.h"

#include <atomic>
#include <mutex>
#include <new>

#include "pik_h.h"
#include "pik_object.h"
#include "prop_page_object.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace pik {

namespace {
HINSTANCE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::mutex g_typeLibLock;
win32::ComPtr<ITypeLib> g_typeLib;

template <class Object>
class ClassFactory final : public win32::ComObject<win32::Interface<IClassFactory, IID_IClassFactory>> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The creation reference, given up on return; *ppv keeps the object.
    win32::ComPtr<Object> object = win32::Adopt(new (std::nothrow) Object());
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    pik::LockServer(lock != FALSE);
    return S_OK;
  }

 private:
  Counted counted_;
};

}  // namespace

HINSTANCE Module() { return g_module; }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }
void LockServer(bool lock) {
  if (lock) ++g_locks;
  else --g_locks;
}
bool CanUnload() { return g_objects == 0 && g_locks == 0; }

win32::ComPtr<ITypeInfo> OwnTypeInfo(REFGUID guid) {
  std::lock_guard<std::mutex> hold(g_typeLibLock);
  if (!g_typeLib) {
    // Loaded from this very file, not from the registry, so that the objects
    // work whatever the registration says.
    if (FAILED(LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, g_typeLib.Out()))) return {};
  }
  win32::ComPtr<ITypeInfo> info;
  if (FAILED(g_typeLib->GetTypeInfoOfGuid(guid, info.Out()))) return {};
  return info;
}

HRESULT OwnTypeInfoAt(REFGUID guid, UINT index, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  *info = OwnTypeInfo(guid).Detach();
  return *info ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT OwnIdsOfNames(REFGUID guid, LPOLESTR* names, UINT count, DISPID* ids) {
  win32::ComPtr<ITypeInfo> info = OwnTypeInfo(guid);
  if (!info) return TYPE_E_CANTLOADLIBRARY;
  return DispGetIDsOfNames(info.Get(), names, count, ids);
}

}  // namespace pik

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    pik::g_module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // Given back when the library is unloaded; at the end of the process
    // the platform's libraries may be gone already, so it is left to it.
    if (reserved == nullptr) pik::g_typeLib.Reset();
    else pik::g_typeLib.Detach();
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  win32::ComPtr<IClassFactory> factory;
  if (clsid == CLSID_PIK)
    factory = win32::Adopt<IClassFactory>(new (std::nothrow) pik::ClassFactory<pik::PikObject>());
  else if (clsid == CLSID_PropPik)
    factory = win32::Adopt<IClassFactory>(new (std::nothrow) pik::ClassFactory<pik::PropPikObject>());
  else return CLASS_E_CLASSNOTAVAILABLE;
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return pik::CanUnload() ? S_OK : S_FALSE; }
