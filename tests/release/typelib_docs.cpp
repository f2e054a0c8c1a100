// Reads the type library of a file (PIK.ocx or a .tlb) as an object browser
// does and checks that the library, each of its types and each member of
// each interface that a browser shows (all but the restricted ones inherited
// from IUnknown and IDispatch) carry a help string. One line per check, "ok ..." or
// "not ok ...", then every member as "doc|<type>.<member>|<text>".
//
//   typelib_docs <file>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"

namespace {

using win32::ComPtr;
using win32::UniqueBstr;

int g_failed = 0;

void Put(const std::wstring& line) {
  std::string out(line.size() * 4 + 2, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), out.data(),
                              static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  std::printf("%s\n", out.c_str());
}

void Expect(bool cond, const std::wstring& what) {
  if (!cond) ++g_failed;
  Put((cond ? L"ok " : L"not ok ") + what);
}

std::wstring Text(const UniqueBstr& b) {
  return b ? std::wstring(b.Get(), SysStringLen(b.Get())) : std::wstring();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  CoInitialize(nullptr);
  int rc = 0;
  {
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLibEx(argv[1], REGKIND_NONE, lib.Out());
    Expect(SUCCEEDED(hr), L"the type library loads");
    if (SUCCEEDED(hr)) {
      UniqueBstr name, doc;
      lib->GetDocumentation(-1, name.Out(), doc.Out(), nullptr, nullptr);
      Expect(!Text(doc).empty(), L"library " + Text(name) + L" has a help string");
      const UINT types = lib->GetTypeInfoCount();
      int members = 0;
      for (UINT t = 0; t < types; ++t) {
        UniqueBstr typeName, typeDoc;
        lib->GetDocumentation(static_cast<INT>(t), typeName.Out(), typeDoc.Out(), nullptr, nullptr);
        Expect(!Text(typeDoc).empty(), L"type " + Text(typeName) + L" has a help string");
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(t, info.Out()))) {
          Expect(false, L"type " + Text(typeName) + L" opens");
          continue;
        }
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        const WORD funcs = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (UINT f = 0; f < funcs; ++f) {
          FUNCDESC* fd = nullptr;
          if (FAILED(info->GetFuncDesc(f, &fd))) {
            Expect(false, L"member " + std::to_wstring(f) + L" of " + Text(typeName) + L" opens");
            continue;
          }
          const MEMBERID id = fd->memid;
          const INVOKEKIND kind = fd->invkind;
          // The dispatch view of a dual interface lists IUnknown's and
          // IDispatch's methods too, restricted: no browser shows them.
          const bool restricted = (fd->wFuncFlags & FUNCFLAG_FRESTRICTED) != 0;
          info->ReleaseFuncDesc(fd);
          if (restricted) continue;
          UniqueBstr memberName, memberDoc;
          info->GetDocumentation(id, memberName.Out(), memberDoc.Out(), nullptr, nullptr);
          const wchar_t* how = kind == INVOKE_PROPERTYGET ? L" (get)" : kind == INVOKE_FUNC ? L"" : L" (put)";
          Expect(!Text(memberDoc).empty(), Text(typeName) + L"." + Text(memberName) + how + L" has a help string");
          Put(L"doc|" + Text(typeName) + L"." + Text(memberName) + L"|" + Text(memberDoc));
          ++members;
        }
      }
      Expect(members > 0, L"the library has members to document");
    }
    rc = g_failed ? 1 : 0;
  }
  CoUninitialize();
  return rc;
}
