// Module-wide state of PIK.ocx: its instance handle and path, the count of
// live objects and server locks that DllCanUnloadNow answers from, and the
// type information of the library's own types.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "platform/win32/com_ptr.h"

namespace pik {

HINSTANCE Module();
std::wstring ModulePath();

// Every object the library hands out (class factories included) counts
// itself here for its lifetime.
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool CanUnload();

// The type information of one of the library's types, from the type library
// carried in this file; null on failure.
win32::ComPtr<ITypeInfo> OwnTypeInfo(REFGUID guid);
// IDispatch::GetTypeInfo and GetIDsOfNames of an object whose interface is
// the library's type `guid`.
HRESULT OwnTypeInfoAt(REFGUID guid, UINT index, ITypeInfo** info);
HRESULT OwnIdsOfNames(REFGUID guid, LPOLESTR* names, UINT count, DISPID* ids);

// Keeps a module object counted while it lives.
struct Counted {
  Counted() { ObjectCreated(); }
  ~Counted() { ObjectDestroyed(); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

}  // namespace pik
