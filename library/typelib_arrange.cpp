// Build step, run under the platform's own type-library code: rewrites the
// type library that widl produced so that its type descriptions stand in the
// order given on the command line, and sets on a dispinterface the version
// and the non-extensible flag that widl refuses there.
//
//   typelib_arrange <in.tlb> <out.tlb> <name>[+nonextensible] ...
//
// Every type of the input must be named exactly once; the run fails
// otherwise, so a widl that adds or drops a type cannot slip through. The
// output describes the same system as the input (32-bit or 64-bit Windows);
// the tool has to run as a program of that bitness, since the platform lays
// out interface tables with its own pointer size.
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_lent.h"

namespace {

struct Fail {
  std::string what;
  HRESULT hr;
};

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Fail{what, hr};
}

using win32::ComPtr;
using win32::UniqueBstr;

struct Entry {
  std::wstring name;
  bool nonextensible = false;
  ComPtr<ITypeInfo> src;  // as widl wrote it (the interface side of a dual)
  ComPtr<ICreateTypeInfo2> dst;
  ComPtr<ITypeInfo> dstInfo;
};

class Arranger {
 public:
  Arranger(ITypeLib* src, ICreateTypeLib2* dst) : src_(src), dst_(dst) {}

  void Run(std::vector<Entry>& entries) {
    CopyLibrary();
    if (static_cast<size_t>(src_->GetTypeInfoCount()) != entries.size())
      throw Fail{"the order does not name every type exactly once", E_INVALIDARG};
    for (Entry& e : entries) Create(e);
    for (Entry& e : entries) Fill(e);
    for (Entry& e : entries) Check(e.dst->LayOut(), "LayOut");
    Check(dst_->SaveAllChanges(), "SaveAllChanges");
  }

 private:
  void CopyLibrary() {
    win32::UniqueLibAttr la;
    Check(src_->GetLibAttr(la.Out(src_)), "GetLibAttr");
    const TLIBATTR attr = *la;
    UniqueBstr name, doc;
    Check(src_->GetDocumentation(-1, name.Out(), doc.Out(), nullptr, nullptr), "library documentation");
    Check(dst_->SetName(name.Get()), "SetName");
    if (doc) Check(dst_->SetDocString(doc.Get()), "SetDocString");
    Check(dst_->SetGuid(attr.guid), "SetGuid");
    Check(dst_->SetVersion(attr.wMajorVerNum, attr.wMinorVerNum), "SetVersion");
    Check(dst_->SetLcid(attr.lcid), "SetLcid");
    Check(dst_->SetLibFlags(attr.wLibFlags), "SetLibFlags");
  }

  void Create(Entry& e) {
    UINT count = src_->GetTypeInfoCount();
    for (UINT i = 0; i < count && !e.src; ++i) {
      UniqueBstr name;
      Check(src_->GetDocumentation(i, name.Out(), nullptr, nullptr, nullptr), "type name");
      if (e.name == name.View()) {
        ComPtr<ITypeInfo> ti;
        Check(src_->GetTypeInfo(i, ti.Out()), "GetTypeInfo");
        e.src = Interfaceside(ti);
      }
    }
    if (!e.src) throw Fail{"type not found in the input", TYPE_E_ELEMENTNOTFOUND};
    win32::UniqueTypeAttr ta;
    Check(e.src->GetTypeAttr(ta.Out(e.src.Get())), "GetTypeAttr");
    const TYPEKIND kind = ta->typekind;
    ComPtr<ICreateTypeInfo> cti;
    Check(dst_->CreateTypeInfo(const_cast<LPOLESTR>(e.name.c_str()), kind, cti.Out()), "CreateTypeInfo");
    Check(cti.As(IID_ICreateTypeInfo2, e.dst), "ICreateTypeInfo2");
    Check(e.dst.As(IID_ITypeInfo, e.dstInfo), "ITypeInfo");
    byGuid_[Guid(e.src.Get())] = &e;
  }

  // The interface side of a dual interface carries the vtable functions,
  // from which the creation interfaces derive the dispatch side.
  static ComPtr<ITypeInfo> Interfaceside(const ComPtr<ITypeInfo>& ti) {
    bool dual;
    {
      win32::UniqueTypeAttr ta;
      Check(ti->GetTypeAttr(ta.Out(ti.Get())), "GetTypeAttr");
      dual = ta->typekind == TKIND_DISPATCH && (ta->wTypeFlags & TYPEFLAG_FDUAL);
    }
    if (!dual) return ti;
    HREFTYPE href;
    ComPtr<ITypeInfo> itf;
    Check(ti->GetRefTypeOfImplType(-1, &href), "dual interface side");
    Check(ti->GetRefTypeInfo(href, itf.Out()), "dual interface side");
    return itf;
  }

  static std::wstring Guid(ITypeInfo* ti) {
    win32::UniqueTypeAttr ta;
    Check(ti->GetTypeAttr(ta.Out(ti)), "GetTypeAttr");
    wchar_t buf[64];
    StringFromGUID2(ta->guid, buf, 64);
    return buf;
  }

  // A reference of the input, as a reference of the output: types of this
  // library map to their new descriptions, outside types stay outside.
  HREFTYPE MapRef(Entry& e, ITypeInfo* from, HREFTYPE href) {
    ComPtr<ITypeInfo> ref;
    Check(from->GetRefTypeInfo(href, ref.Out()), "GetRefTypeInfo");
    ComPtr<ITypeLib> lib;
    UINT index;
    Check(ref->GetContainingTypeLib(lib.Out(), &index), "GetContainingTypeLib");
    ITypeInfo* target = ref.Get();
    if (lib.Get() == src_) {
      auto it = byGuid_.find(Guid(ref.Get()));
      if (it == byGuid_.end()) throw Fail{"reference to an unknown type", E_FAIL};
      target = it->second->dstInfo.Get();
    }
    HREFTYPE out;
    Check(e.dst->AddRefTypeInfo(target, &out), "AddRefTypeInfo");
    return out;
  }

  void MapDesc(Entry& e, ITypeInfo* from, const TYPEDESC& in, TYPEDESC& out,
               std::vector<std::unique_ptr<TYPEDESC>>& keep) {
    out.vt = in.vt;
    if (in.vt == VT_PTR || in.vt == VT_SAFEARRAY) {
      TYPEDESC* inner = keep.emplace_back(std::make_unique<TYPEDESC>()).get();
      MapDesc(e, from, *in.lptdesc, *inner, keep);
      out.lptdesc = inner;
    } else if (in.vt == VT_USERDEFINED) {
      out.hreftype = MapRef(e, from, in.hreftype);
    } else if (in.vt == VT_CARRAY) {
      throw Fail{"fixed arrays are not used here", E_NOTIMPL};
    }
  }

  void Fill(Entry& e) {
    win32::UniqueTypeAttr ta;
    Check(e.src->GetTypeAttr(ta.Out(e.src.Get())), "GetTypeAttr");
    const TYPEATTR attr = *ta;

    Check(e.dst->SetGuid(attr.guid), "SetGuid");
    // Every published type carries version 1.0.
    Check(e.dst->SetVersion(1, 0), "SetVersion");
    UINT flags = attr.wTypeFlags;
    if (e.nonextensible) flags |= TYPEFLAG_FNONEXTENSIBLE;
    UniqueBstr doc;
    Check(e.src->GetDocumentation(MEMBERID_NIL, nullptr, doc.Out(), nullptr, nullptr), "documentation");
    if (doc) Check(e.dst->SetDocString(doc.Get()), "SetDocString");

    for (UINT i = 0; i < attr.cImplTypes; ++i) {
      HREFTYPE href;
      Check(e.src->GetRefTypeOfImplType(i, &href), "GetRefTypeOfImplType");
      Check(e.dst->AddImplType(i, MapRef(e, e.src.Get(), href)), "AddImplType");
      INT implFlags = 0;
      Check(e.src->GetImplTypeFlags(i, &implFlags), "GetImplTypeFlags");
      if (implFlags) Check(e.dst->SetImplTypeFlags(i, implFlags), "SetImplTypeFlags");
    }
    // Flags after the base: a dual flag needs the base interface in place.
    Check(e.dst->SetTypeFlags(flags), "SetTypeFlags");

    for (UINT i = 0; i < attr.cFuncs; ++i) CopyFunction(e, i);
  }

  void CopyFunction(Entry& e, UINT i) {
    win32::UniqueFuncDesc fd;
    Check(e.src->GetFuncDesc(i, fd.Out(e.src.Get())), "GetFuncDesc");
    FUNCDESC f = *fd;
    std::vector<std::unique_ptr<TYPEDESC>> keep;
    std::vector<ELEMDESC> params(fd->cParams);
    for (SHORT p = 0; p < fd->cParams; ++p) {
      params[p] = fd->lprgelemdescParam[p];
      MapDesc(e, e.src.Get(), fd->lprgelemdescParam[p].tdesc, params[p].tdesc, keep);
    }
    f.lprgelemdescParam = params.empty() ? nullptr : params.data();
    MapDesc(e, e.src.Get(), fd->elemdescFunc.tdesc, f.elemdescFunc.tdesc, keep);
    f.lprgscode = nullptr;
    f.cScodes = 0;
    Check(e.dst->AddFuncDesc(i, &f), "AddFuncDesc");
    // The member's help string, for object browsers; a property's get and
    // put share one id and carry the same text.
    UniqueBstr help;
    Check(e.src->GetDocumentation(fd->memid, nullptr, help.Out(), nullptr, nullptr), "member documentation");
    if (help) Check(e.dst->SetFuncDocString(i, help.Get()), "SetFuncDocString");

    // Names: the function's own, and for methods the names of the arguments
    // before the result; property arguments and results stay unnamed.
    constexpr UINT kMaxNames = 32;
    BSTR given[kMaxNames] = {};
    UINT got = 0;
    Check(e.src->GetNames(fd->memid, given, kMaxNames, &got), "GetNames");
    std::vector<UniqueBstr> owned;
    std::vector<BSTR> names;
    for (UINT n = 0; n < got; ++n) {
      owned.push_back(UniqueBstr::Adopt(given[n]));
      names.push_back(owned.back().Get());
    }
    UINT want = 1;
    if (fd->invkind == INVOKE_FUNC) {
      want = 1 + fd->cParams;
      if (fd->cParams > 0 && (fd->lprgelemdescParam[fd->cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
        --want;
    }
    if (got < want) throw Fail{"argument names missing", E_FAIL};
    Check(e.dst->SetFuncAndParamNames(i, names.data(), want), "SetFuncAndParamNames");
  }

  ITypeLib* src_;
  ICreateTypeLib2* dst_;
  std::map<std::wstring, Entry*> byGuid_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: typelib_arrange in.tlb out.tlb name[+nonextensible]...\n");
    return 2;
  }
  CoInitialize(nullptr);
  std::vector<Entry> entries;
  for (int i = 3; i < argc; ++i) {
    Entry e;
    e.name = argv[i];
    const std::wstring suffix = L"+nonextensible";
    if (e.name.size() > suffix.size() &&
        e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      e.nonextensible = true;
      e.name.resize(e.name.size() - suffix.size());
    }
    entries.push_back(e);
  }
  int rc = 0;
  try {
    ComPtr<ITypeLib> src;
    Check(LoadTypeLibEx(argv[1], REGKIND_NONE, src.Out()), "LoadTypeLibEx");
    SYSKIND system;
    {
      win32::UniqueLibAttr la;
      Check(src->GetLibAttr(la.Out(src.Get())), "GetLibAttr");
      system = la->syskind;
    }
    const SYSKIND own = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    if (system != own) throw Fail{"the input describes another bitness than this program's", E_INVALIDARG};
    DeleteFileW(argv[2]);
    ComPtr<ICreateTypeLib2> dst;
    Check(CreateTypeLib2(system, argv[2], dst.Out()), "CreateTypeLib2");
    Arranger(src.Get(), dst.Get()).Run(entries);
  } catch (const Fail& f) {
    std::fprintf(stderr, "typelib_arrange: %s failed (0x%08lX)\n", f.what.c_str(),
                 static_cast<unsigned long>(f.hr));
    rc = 1;
  }
  entries.clear();  // every interface let go before the library is shut
  CoUninitialize();
  return rc;
}
