// PIK.ocx as a file: its exports, its type library (member by member), its
// resources and version block read back through the resource API, and the
// toolbox picture pixel by pixel.
//
//   library_test <path of PIK.ocx>
#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_lent.h"

namespace {

// Set once by wmain from the first argument, before the tests run. TestExports and TestVersion
// read it directly; the other tests receive a type library or module that wmain has already opened
// from the same path.
const wchar_t* g_path = nullptr;

using win32::ComPtr;
using win32::UniqueBstr;
using win32::UniqueFuncDesc;
using win32::UniqueLibAttr;
using win32::UniqueTypeAttr;
using UniqueModule = win32::UniqueHandle<HMODULE, &FreeLibrary>;

// Makes an owned copy, so the text can be compared or joined to a message without depending on the
// BSTR's lifetime.
std::wstring Str(const UniqueBstr& b) { return std::wstring(b.View()); }

// The file under test is of this program's bitness; its type library must
// describe that system, with interface table entries of its pointer size.
constexpr SYSKIND kSystem = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
// A SHORT because it is multiplied into FUNCDESC's oVft, which is a SHORT byte offset: 4 in a
// 32-bit build, 8 in a 64-bit one.
constexpr SHORT kEntrySize = sizeof(void*);
// IUnknown's three entries and IDispatch's four come before _PIK's own.
constexpr SHORT kDispatchEntries = 7;

// StringFromGUID2 writes 38 characters, braces and hyphens included, plus the terminating null, so
// 40 is enough. Its hex digits are upper case, which is why the expected GUIDs in this program
// must be upper case too: the comparison is plain text.
std::wstring GuidText(const GUID& g) {
  wchar_t buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// The library's GUIDs as chosen once; they must agree everywhere.
const wchar_t kLib[] = L"{B4AC25E6-1023-4EAA-A28E-B0310474203B}";
// These strings serve two purposes: they are compared with GuidText's output, and ByGuid turns
// them back into binary GUIDs to look up type descriptions.
const wchar_t kIPik[] = L"{4E6CC70A-C960-4E36-B406-58D7AD1C5D22}";
const wchar_t kPik[] = L"{52C814B1-3463-47E8-BD9C-6CBD091EC3BC}";
const wchar_t kIPropPik[] = L"{089C85EC-69CF-4F67-A743-C18B71302AC0}";
const wchar_t kPropPik[] = L"{ACBC5551-79B2-44DF-93B9-28F8C8BD75A1}";
const wchar_t kSrcPik[] = L"{8F1CB5C9-22A6-4055-85F1-B085A19F3227}";

// With the default MEMBERID_NIL this reads the type's own name; with a member id it reads that
// member's name. The call's status is not reported here, so a failed lookup shows up through the
// caller's comparison of the name.
std::wstring Name(ITypeInfo* ti, MEMBERID id = MEMBERID_NIL) {
  UniqueBstr n;
  ti->GetDocumentation(id, n.Out(), nullptr, nullptr, nullptr);
  return Str(n);
}
std::wstring Name(const ComPtr<ITypeInfo>& ti, MEMBERID id = MEMBERID_NIL) { return Name(ti.Get(), id); }

// Flags of 0 load the file as a running module, with its imports resolved and its entry point
// called, which GetProcAddress needs. The data-file load that wmain uses for the resource tests
// would not do for export lookups.
void TestExports() {
  check::Case c("exports: the four entry points");
  UniqueModule m(LoadLibraryExW(g_path, nullptr, 0));
  if (!c.That(static_cast<bool>(m), "LoadLibrary")) return;
  for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
    c.That(GetProcAddress(m.Get(), name) != nullptr, std::string("export ") + name);
}

// Attribute structures are lent by the interface that filled them and must go back to that same
// interface, which is why Out takes the library or type description as its argument, here and in
// the tests below.
void TestLibraryAttributes(ITypeLib* tl) {
  check::Case c("typelib: name, help string, version, locale, system, flags");
  UniqueLibAttr la;
  if (!c.Hr(tl->GetLibAttr(la.Out(tl)), "GetLibAttr")) return;
  c.Eq(GuidText(la->guid), std::wstring(kLib), "library GUID");
  c.Eq(la->wMajorVerNum, 1, "major version");
  c.Eq(la->wMinorVerNum, 0, "minor version");
  c.Eq(la->lcid, 0, "locale");
  c.Eq(la->syskind, kSystem, "system");
  // The loader adds "has disk image" (8) to what the file carries.
  c.Eq(la->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, LIBFLAG_FCONTROL, "library flags");
  UniqueBstr name, doc, help;
  // Index -1 asks for the documentation of the library itself; 0 and above would name a type
  // description in it.
  c.Hr(tl->GetDocumentation(-1, name.Out(), doc.Out(), nullptr, help.Out()), "GetDocumentation");
  c.Eq(Str(name), std::wstring(L"prjjPIK"), "library name");
  c.Eq(Str(doc), std::wstring(L"PIK Control"), "help string");
  c.That(help.Length() == 0, "no help file");
}

// One expected type description. The row's position in the table is also its expected index in the
// library, so reordering rows changes what is tested.
struct TypeRow {
  const wchar_t* name;
  TYPEKIND kind;
  WORD flags;  // as the file carries them (the dispatch side of a dual)
  const wchar_t* guid;
};

// The library hands out a dual interface by its dispatch side, so _PIK and _PropPik are expected
// as TKIND_DISPATCH. TestMembers crosses over to the interface side of _PIK.
void TestTypeOrder(ITypeLib* tl) {
  check::Case c("typelib: five type descriptions in library order with their flags");
  // Comes to 0x10D0. TYPEFLAG_FOLEAUTOMATION is left out on this side; TestMembers expects it on
  // the interface side, where the set comes to 0x11D0.
  const WORD dualFlags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
  const TypeRow rows[] = {
      {L"_PIK", TKIND_DISPATCH, dualFlags, kIPik},
      {L"PIK", TKIND_COCLASS, TYPEFLAG_FCONTROL, kPik},
      {L"_PropPik", TKIND_DISPATCH, dualFlags, kIPropPik},
      {L"PropPik", TKIND_COCLASS, 0, kPropPik},
      {L"__PIK", TKIND_DISPATCH, TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE, kSrcPik},
  };
  c.Eq(tl->GetTypeInfoCount(), 5u, "type count");
  // Bounded by both the table and the library: a shorter library is still compared as far as it
  // goes, and a longer one does not run past the rows. The count check above reports the
  // difference.
  for (UINT i = 0; i < 5 && i < tl->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> ti;
    if (!c.Hr(tl->GetTypeInfo(i, ti.Out()), "GetTypeInfo")) continue;
    UniqueTypeAttr ta;
    if (!c.Hr(ti->GetTypeAttr(ta.Out(ti.Get())), "GetTypeAttr")) continue;
    const std::string at = " of type " + std::to_string(i);
    c.Eq(Name(ti), std::wstring(rows[i].name), "name" + at);
    c.Eq(ta->typekind, rows[i].kind, "kind" + at);
    c.Eq(ta->wTypeFlags, rows[i].flags, "flags" + at);
    c.Eq(GuidText(ta->guid), std::wstring(rows[i].guid), "GUID" + at);
    // Folds both numbers into one comparison: 1.0 gives 1 * 100 + 0 = 100, while 1.1 would give
    // 101.
    c.Eq(ta->wMajorVerNum * 100 + ta->wMinorVerNum, 100, "version 1.0" + at);
  }
}

// Statuses are not returned; the callers test the pointer before they use it, so a GUID the
// library does not hold becomes a failed check there.
ComPtr<ITypeInfo> ByGuid(ITypeLib* tl, const wchar_t* guid) {
  GUID g;
  CLSIDFromString(guid, &g);
  ComPtr<ITypeInfo> ti;
  tl->GetTypeInfoOfGuid(g, ti.Out());
  return ti;
}

// Walks the implemented interfaces of the two classes, then confirms that _PropPik and __PIK add
// no members. A row that cannot be opened is reported and the loop goes on to the next.
void TestClasses(ITypeLib* tl) {
  check::Case c("typelib: PIK and PropPik with their default and source interfaces");
  struct Impl {
    const wchar_t* cls;
    int index;
    const wchar_t* name;
    INT flags;
  };
  const Impl impls[] = {
      {kPik, 0, L"_PIK", IMPLTYPEFLAG_FDEFAULT},
      {kPik, 1, L"__PIK", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
      {kPropPik, 0, L"_PropPik", IMPLTYPEFLAG_FDEFAULT},
  };
  for (const Impl& im : impls) {
    ComPtr<ITypeInfo> cls = ByGuid(tl, im.cls);
    if (!c.That(static_cast<bool>(cls), "class")) continue;
    {
      UniqueTypeAttr ta;
      // The class is reopened for each row, so the count for PIK is checked twice, once for its
      // default interface and once for its event source.
      if (c.Hr(cls->GetTypeAttr(ta.Out(cls.Get())), "GetTypeAttr"))
        c.Eq(ta->cImplTypes, std::wstring(im.cls) == kPik ? 2 : 1,
             "interface count of " + check::Narrow(Name(cls)));
    }
    HREFTYPE href;
    ComPtr<ITypeInfo> ref;
    // Reaching an implemented interface takes two calls: the index gives a reference handle, and
    // the same type description that issued the handle resolves it into an ITypeInfo.
    if (c.Hr(cls->GetRefTypeOfImplType(im.index, &href), "impl type") &&
        c.Hr(cls->GetRefTypeInfo(href, ref.Out()), "ref")) {
      c.Eq(Name(ref), std::wstring(im.name), "interface");
      INT f = 0;
      cls->GetImplTypeFlags(im.index, &f);
      c.Eq(f, im.flags, "impl flags of " + check::Narrow(im.name));
    }
  }
  // The empty interfaces: nothing beyond what IDispatch brings.
  for (const wchar_t* g : {kIPropPik, kSrcPik}) {
    ComPtr<ITypeInfo> ti = ByGuid(tl, g);
    if (!c.That(static_cast<bool>(ti), "interface")) continue;
    UniqueTypeAttr ta;
    if (!c.Hr(ti->GetTypeAttr(ta.Out(ti.Get())), "GetTypeAttr")) continue;
    for (UINT i = 0; i < ta->cFuncs; ++i) {
      UniqueFuncDesc fd;
      if (!c.Hr(ti->GetFuncDesc(i, fd.Out(ti.Get())), "GetFuncDesc")) continue;
      // The high word of a member id tells where the member was inherited from: 0x6000 for
      // IUnknown, 0x6001 for IDispatch. GetIDsOfNames, 0x60010002, masks to 0x60010000 and passes;
      // an id such as 0x60030007, which _PIK uses for ActiveConnection, masks to 0x60030000 and
      // would fail.
      c.That((fd->memid & 0xFFFF0000) == 0x60000000 || (fd->memid & 0xFFFF0000) == 0x60010000,
             "member of its own in " + check::Narrow(Name(ti)) + ": " + check::Narrow(Name(ti, fd->memid)));
    }
    c.Eq(ta->cVars, 0, "properties of " + check::Narrow(Name(ti)));
  }
}

// One expected argument as the type library describes it.
struct Param {
  VARTYPE vt;  // VT_PTR for by-reference
  // The type pointed to, compared when vt is VT_PTR; for by-value arguments it stays 0 and is not
  // looked at.
  VARTYPE inner;
  USHORT flags;
};

// One expected entry of the interface table. A readable and writable property takes two rows with
// the same name and id, told apart by kind.
struct Member {
  const wchar_t* name;
  INVOKEKIND kind;
  MEMBERID id;
  std::vector<Param> params;  // the interface side: results are [out, retval] pointers
  // Argument names without the member's own name in front. An [out, retval] argument has no name
  // and is not listed, so SelectedText has two params but one name.
  std::vector<const wchar_t*> names;
};

// Compares the interface side of _PIK rather than its dispatch side, because only there do the
// members show their HRESULT, their [out, retval] arguments and their table offsets. The last loop
// goes back to the dispatch side to bind the members by name.
void TestMembers(ITypeLib* tl) {
  check::Case c("typelib: the sixteen members of _PIK in order");
  const USHORT in = PARAMFLAG_FIN, inout = PARAMFLAG_FIN | PARAMFLAG_FOUT,
               ret = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
  const INVOKEKIND M = INVOKE_FUNC, G = INVOKE_PROPERTYGET, P = INVOKE_PROPERTYPUT;
  // The order is part of the expectation: a row's index gives both the function index passed to
  // GetFuncDesc and the table offset, so a new row in the middle shifts the offsets of those after
  // it.
  const std::vector<Member> members = {
      {L"ActiveConnection", M, 0x60030007, {{VT_PTR, VT_USERDEFINED, in}}, {L"AdoConnection"}},
      {L"EmptyList", G, 0x68030006, {{VT_PTR, VT_BOOL, ret}}, {}},
      {L"PikTitle", G, 0x68030005, {{VT_PTR, VT_BSTR, ret}}, {}},
      {L"PikTitle", P, 0x68030005, {{VT_BSTR, 0, in}}, {}},
      {L"PikSQL", G, 0x68030004, {{VT_PTR, VT_BSTR, ret}}, {}},
      {L"PikSQL", P, 0x68030004, {{VT_BSTR, 0, in}}, {}},
      {L"Cancel", G, 0x68030003, {{VT_PTR, VT_BOOL, ret}}, {}},
      {L"PikHeight", G, 0x68030002, {{VT_PTR, VT_I2, ret}}, {}},
      {L"PikHeight", P, 0x68030002, {{VT_I2, 0, in}}, {}},
      {L"PikWidth", G, 0x68030001, {{VT_PTR, VT_I2, ret}}, {}},
      {L"PikWidth", P, 0x68030001, {{VT_I2, 0, in}}, {}},
      {L"Caption", G, 0x68030000, {{VT_PTR, VT_BSTR, ret}}, {}},
      {L"Caption", P, 0x68030000, {{VT_BSTR, 0, in}}, {}},
      {L"AddHeader",
       M,
       0x60030008,
       {{VT_PTR, VT_I2, inout}, {VT_PTR, VT_BSTR, inout}, {VT_PTR, VT_I2, inout}},
       {L"iCol", L"sHeader", L"iColWidth"}},
      {L"SelectedText", M, 0x60030009, {{VT_PTR, VT_I2, inout}, {VT_PTR, VT_BSTR, ret}}, {L"iCol"}},
      {L"ShowPik", M, 0x6003000a, {{VT_PTR, VT_BOOL, ret}}, {}},
  };
  ComPtr<ITypeInfo> disp = ByGuid(tl, kIPik);
  if (!c.That(static_cast<bool>(disp), "_PIK")) return;
  HREFTYPE href;
  ComPtr<ITypeInfo> itf;
  // Index -1 is the special request that takes a dual interface from its dispatch description to
  // its interface description. The 0 used further down asks that interface for its base.
  if (!c.Hr(disp->GetRefTypeOfImplType(-1, &href), "dual interface side") ||
      !c.Hr(disp->GetRefTypeInfo(href, itf.Out()), "dual interface side"))
    return;
  UniqueTypeAttr ta;
  if (!c.Hr(itf->GetTypeAttr(ta.Out(itf.Get())), "GetTypeAttr")) return;
  c.Eq(ta->typekind, TKIND_INTERFACE, "interface side kind");
  c.Eq(ta->wTypeFlags,
       TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION |
           TYPEFLAG_FDISPATCHABLE,
       "interface side flags");
  c.Eq(ta->cFuncs, static_cast<WORD>(members.size()), "member count");
  // cFuncs counts the sixteen own members, but the table size includes the seven inherited
  // entries: (7 + 16) * 4 = 92 bytes in a 32-bit build, 23 * 8 = 184 in a 64-bit one.
  c.Eq(ta->cbSizeVft, static_cast<WORD>((kDispatchEntries + members.size()) * kEntrySize), "interface table size");
  {
    // Based on IDispatch, from OLE Automation's library (stdole 2.0).
    HREFTYPE base;
    ComPtr<ITypeInfo> disp0;
    if (c.Hr(itf->GetRefTypeOfImplType(0, &base), "base interface") &&
        c.Hr(itf->GetRefTypeInfo(base, disp0.Out()), "base")) {
      c.Eq(Name(disp0), std::wstring(L"IDispatch"), "base interface name");
      ComPtr<ITypeLib> ole;
      UINT idx;
      disp0->GetContainingTypeLib(ole.Out(), &idx);
      UniqueLibAttr la;
      // The status of GetContainingTypeLib is not looked at, so the pointer is tested before the
      // library is asked for its attributes.
      if (ole && SUCCEEDED(ole->GetLibAttr(la.Out(ole.Get())))) {
        c.Eq(GuidText(la->guid), std::wstring(L"{00020430-0000-0000-C000-000000000046}"),
             "OLE Automation library");
        c.Eq(la->wMajorVerNum, 2, "OLE Automation version");
      }
    }
  }
  // Keeps the index inside both the library and the table; a difference in count has been reported
  // above.
  const UINT n = std::min<UINT>(ta->cFuncs, members.size());
  for (UINT i = 0; i < n; ++i) {
    const Member& m = members[i];
    UniqueFuncDesc fd;
    if (!c.Hr(itf->GetFuncDesc(i, fd.Out(itf.Get())), "GetFuncDesc")) continue;
    const std::string at = " of member " + std::to_string(i) + " " + check::Narrow(m.name);
    c.Eq(Name(itf, fd->memid), std::wstring(m.name), "name" + at);
    c.Eq(static_cast<unsigned long>(fd->memid), static_cast<unsigned long>(m.id), "dispatch id" + at);
    c.Eq(fd->invkind, m.kind, "kind" + at);
    // AddHeader is row 13, so its offset is (7 + 13) * 4 = 80 in a 32-bit build and 160 in a
    // 64-bit one.
    c.Eq(fd->oVft, static_cast<SHORT>((kDispatchEntries + i) * kEntrySize), "table offset" + at);
    // On the interface side the function's return value is the HRESULT; the value a caller sees
    // comes through the [out, retval] argument.
    c.Eq(fd->elemdescFunc.tdesc.vt, VT_HRESULT, "status result" + at);
    c.Eq(fd->cParams, static_cast<SHORT>(m.params.size()), "argument count" + at);
    for (SHORT p = 0; p < fd->cParams && p < static_cast<SHORT>(m.params.size()); ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      const std::string ap = at + " argument " + std::to_string(p);
      c.Eq(e.tdesc.vt, m.params[p].vt, "type" + ap);
      // lptdesc shares a union with other fields and holds a pointer only when vt is VT_PTR, so
      // the actual type must be tested before it is followed. Testing the expected type as well
      // avoids a second report after a mismatch.
      if (e.tdesc.vt == VT_PTR && m.params[p].vt == VT_PTR) {
        c.Eq(e.tdesc.lptdesc->vt, m.params[p].inner, "pointed-to type" + ap);
        if (e.tdesc.lptdesc->vt == VT_USERDEFINED) {
          // ADO's connection interface, from ADO's own type library.
          ComPtr<ITypeInfo> conn;
          // The handle belongs to itf, though the type it names lies in another library. Resolving
          // it makes the system find that library, so this check needs ADO's type library on the
          // machine running the test.
          if (c.Hr(itf->GetRefTypeInfo(e.tdesc.lptdesc->hreftype, conn.Out()), "ADO reference")) {
            UniqueTypeAttr ca;
            c.Eq(Name(conn), std::wstring(L"_Connection"), "ADO interface name");
            if (c.Hr(conn->GetTypeAttr(ca.Out(conn.Get())), "GetTypeAttr"))
              c.Eq(GuidText(ca->guid), std::wstring(L"{00000550-0000-0010-8000-00AA006D2EA4}"),
                   "ADO interface id");
            ComPtr<ITypeLib> ado;
            UINT idx;
            conn->GetContainingTypeLib(ado.Out(), &idx);
            UniqueBstr an;
            if (ado) ado->GetDocumentation(-1, an.Out(), nullptr, nullptr, nullptr);
            c.Eq(Str(an), std::wstring(L"ADODB"), "ADO library name");
          }
        }
      }
      c.Eq(e.paramdesc.wParamFlags, m.params[p].flags, "in/out flags" + ap);
    }
    // Argument names: methods name theirs; put values and results have none.
    constexpr UINT kMostNames = 8;
    // GetNames puts the member's own name first and the argument names after it. The longest list
    // expected is AddHeader's, 1 + 3 = 4, so eight slots leave room to notice extra names.
    BSTR given[kMostNames] = {};
    UINT got = 0;
    itf->GetNames(fd->memid, given, kMostNames, &got);
    std::vector<UniqueBstr> names;
    // The caller owns the strings GetNames returns, so each one is adopted at once and freed when
    // the vector goes.
    for (UINT k = 0; k < got; ++k) names.push_back(UniqueBstr::Adopt(given[k]));
    if (m.kind == INVOKE_FUNC) {
      c.Eq(got, static_cast<UINT>(1 + m.names.size()), "name count" + at);
      // The offset of one skips the member's own name, and the second bound keeps names[k + 1]
      // valid when fewer names came back than expected.
      for (size_t k = 0; k < m.names.size() && k + 1 < got; ++k)
        c.Eq(Str(names[k + 1]), std::wstring(m.names[k]), "argument name" + at);
    }
  }

  // By name: the eleven member names bind, and nothing sits on id 0.
  const wchar_t* names[] = {L"ActiveConnection", L"EmptyList",    L"PikTitle", L"PikSQL",
                            L"Cancel",           L"PikHeight",    L"PikWidth", L"Caption",
                            L"AddHeader",        L"SelectedText", L"ShowPik"};
  for (const wchar_t* nm : names) {
    // Starts at 0, the value refused below, so a call that leaves it untouched fails that check as
    // well. DISPID_VALUE is itself 0, the id of a default member.
    MEMBERID id = 0;
    // GetIDsOfNames takes non-const strings although it only reads them, hence the cast.
    LPOLESTR p = const_cast<LPOLESTR>(nm);
    c.Hr(disp->GetIDsOfNames(&p, 1, &id), "bind " + check::Narrow(nm));
    c.That(id != 0 && id != DISPID_VALUE, "member on id 0: " + check::Narrow(nm));
  }
}

// ---- resources

std::vector<BYTE> Resource(HMODULE m, const wchar_t* type, const wchar_t* name, WORD lang) {
  HRSRC r = FindResourceExW(m, type, name, lang);
  // An absent resource becomes an empty vector, which the callers catch with their size or
  // emptiness checks.
  if (!r) return {};
  HGLOBAL g = LoadResource(m, r);
  const BYTE* p = static_cast<const BYTE*>(LockResource(g));
  // The locked memory belongs to the module and needs no freeing; the copy stays valid
  // independently of it.
  return std::vector<BYTE>(p, p + SizeofResource(m, r));
}

// Each resource is a 4-byte length holding 16, followed by the 16 bytes of the GUID, 20 bytes
// together.
void TestIidResources(HMODULE m) {
  check::Case c("resources: the three 20-byte interface-id resources");
  struct Row {
    const wchar_t* type;
    const wchar_t* guid;
  } rows[] = {{L"_IID_PIK", kIPik}, {L"_SRCIID_PIK", kSrcPik}, {L"_IID_PROPPIK", kIPropPik}};
  for (const Row& r : rows) {
    std::vector<BYTE> b = Resource(m, r.type, MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    const std::string at = " of " + check::Narrow(r.type);
    // A resource of another size is skipped, because the copies below read exactly 20 bytes.
    if (!c.Eq(b.size(), 20u, "size" + at)) continue;
    DWORD len;
    std::memcpy(&len, b.data(), 4);
    c.Eq(len, 16u, "length word" + at);
    GUID g;
    std::memcpy(&g, b.data() + 4, 16);
    c.Eq(GuidText(g), std::wstring(r.guid), "GUID" + at);
  }
}

// tl is the library wmain loaded from the same path. It may be null here, since wmain runs the
// resource tests even when that load failed, and the second check then records it.
void TestTypeLibResource(HMODULE m, ITypeLib* tl) {
  check::Case c("resources: TYPELIB 1, language neutral, holds the library");
  std::vector<BYTE> b = Resource(m, L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  // The size is tested first so that the comparison does not read past a short or empty resource.
  c.That(b.size() > 4 && std::memcmp(b.data(), "MSFT", 4) == 0, "a type library in the standard format");
  c.That(tl != nullptr, "loads from the file");
}

// Checks the header, then the stored pixels, then that the system can build a bitmap from the same
// resource. A bitmap resource starts directly with BITMAPINFOHEADER, without the file header a
// .bmp file has.
void TestBitmap(HMODULE m) {
  check::Case c("resources: bitmap 30000 pixel by pixel");
  std::vector<BYTE> b =
      Resource(m, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(30000), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (!c.That(b.size() >= sizeof(BITMAPINFOHEADER), "bitmap resource present")) return;
  BITMAPINFOHEADER h;
  std::memcpy(&h, b.data(), sizeof h);
  c.Eq(h.biSize, 40u, "header size");
  c.Eq(h.biWidth, 16, "width");
  c.Eq(h.biHeight, 15, "height (positive: rows bottom-up)");
  c.Eq(h.biBitCount, 24, "bits a pixel");
  c.Eq(h.biCompression, static_cast<DWORD>(BI_RGB), "compression");
  c.Eq(h.biClrUsed, 0u, "no palette");
  // A row is 16 pixels of 3 bytes, 48 bytes, already a multiple of 4 and so without padding. With
  // 15 rows and the 40-byte header the total is 760.
  c.Eq(b.size(), 40u + 48u * 15u, "resource size");
  // The picture, top row first: W white, K black, G light grey, R red.
  const char* rows[15] = {"WWWWWWWWWWWWWWWW", "WKGGGGGGGGGGGGKW", "WKGGGGGGGGGGGGKW", "WKGRRKKKKKKKKGKW",
                          "WKGKKKKKKKKKKGKW", "WKGGGGGKKGGGGGKW", "WKGGGGGKKGGGGGKW", "WKGGGGGKKGGGGGKW",
                          "WKGGGGGKKGGGGGKW", "WKGGGGGKKGGGGGKW", "WKGGGGGKKGGGGGKW", "WKGGGGGKKGGGGGKW",
                          "WKGGGGGGGGGGGGKW", "WKGGGGGGGGGGGGKW", "WWWWWWWWWWWWWWWW"};
  // The pixel loop uses fixed offsets, so it must not run on data of another size.
  if (b.size() != 40u + 48u * 15u) return;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x) {
      // The last picture row is stored first. Pixel (3,3) lies at 40 + (14 - 3) * 48 + 3 * 3 =
      // 577, and its letter in the table is R.
      const BYTE* px = b.data() + 40 + (14 - y) * 48 + x * 3;  // bottom-up rows
      // The bytes lie in the order blue, green, red; this puts them together as 0xRRGGBB, so
      // stored 00 00 FF becomes 0xFF0000, red.
      DWORD rgb = (px[2] << 16) | (px[1] << 8) | px[0];
      DWORD want = rows[y][x] == 'W' ? 0xFFFFFF : rows[y][x] == 'K' ? 0 : rows[y][x] == 'G' ? 0xC0C0C0 : 0xFF0000;
      // The increment runs only for a pixel that differs, so wrong counts them all while the text
      // keeps the first one.
      if (rgb != want && wrong++ == 0)
        first = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + check::Hex(rgb);
    }
  c.That(wrong == 0, std::to_string(wrong) + " pixels differ, first " + first);
  // And as the system loads it.
  win32::UniqueBitmap bmp(
      static_cast<HBITMAP>(LoadImageW(m, MAKEINTRESOURCEW(30000), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  c.That(static_cast<bool>(bmp), "LoadImage");
}

// The path names the string table for language 0x0409 and code page 0x04B0, the same pair
// TestVersion expects in Translation. A key that is not there gives "<absent>", distinct from a
// key with an empty value, which gives an empty string; OLESelfRegister relies on that difference.
std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* key) {
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &p, &len)) return L"<absent>";
  return len ? std::wstring(static_cast<wchar_t*>(p)) : std::wstring();
}

// Looks at the version block by two routes: as a raw resource, to prove that it is stored under
// language 0x0409, and through the version functions, to read its fields.
void TestVersion(HMODULE m) {
  check::Case c("resources: version block, language 0x0409");
  std::vector<BYTE> raw =
      Resource(m, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (!c.That(!raw.empty(), "version resource in language 0x0409")) return;
  DWORD size = GetFileVersionInfoSizeW(g_path, nullptr);
  std::vector<BYTE> block(size);
  // A size of 0 means the system found no version data; testing it first keeps the second call
  // from running with an empty buffer.
  if (!c.That(size && GetFileVersionInfoW(g_path, 0, size, block.data()), "GetFileVersionInfo")) return;
  VS_FIXEDFILEINFO* f = nullptr;
  UINT len = 0;
  // The path of a single backslash selects the fixed part. The pointer returned leads into block,
  // which must therefore stay alive and unchanged while f is used.
  if (c.That(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&f), &len) && f, "fixed part")) {
    // The high word is the major and the low word the minor number, so this is 1.1, with 0.0 in
    // the low half. The strings below write the same version as 1.01.
    c.Eq(f->dwFileVersionMS, 0x00010001u, "file version high");
    c.Eq(f->dwFileVersionLS, 0u, "file version low");
    c.Eq(f->dwProductVersionMS, 0x00010001u, "product version high");
    c.Eq(f->dwProductVersionLS, 0u, "product version low");
    c.Eq(f->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32), "operating system");
    c.Eq(f->dwFileType, static_cast<DWORD>(VFT_DLL), "file type");
    c.Eq(f->dwFileFlags, 0u, "flags");
  }
  WORD* tr = nullptr;
  // One translation entry is two 16-bit words, language then code page, so at least 4 bytes are
  // needed before tr[0] and tr[1] are read.
  if (c.That(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) &&
                 len >= 4,
             "translation")) {
    c.Eq(tr[0], 0x0409, "translation language");
    c.Eq(tr[1], 0x04B0, "translation code page");
  }
  struct Row {
    const wchar_t* key;
    const wchar_t* value;
  } rows[] = {{L"ProductName", L"prjPIK"}, {L"FileVersion", L"1.01"},         {L"ProductVersion", L"1.01"},
              {L"InternalName", L"PIK"},   {L"OriginalFilename", L"PIK.ocx"}, {L"OLESelfRegister", L""}};
  for (const Row& r : rows) c.Eq(VersionString(block, r.key), std::wstring(r.value), check::Narrow(r.key));
  // The company's name is not fixed by this test; it has to be there and not be empty.
  std::wstring company = VersionString(block, L"CompanyName");
  c.That(company != L"<absent>" && !company.empty(), "CompanyName present");
}

}  // namespace

// Returns 2 when no path is given; otherwise the exit code is what check::Failures returns after
// the tests have run.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  g_path = argv[1];
  CoInitialize(nullptr);
  TestExports();
  {
    // The enclosing block ends before CoUninitialize, so the type library and the module are
    // released while COM is still initialized.
    ComPtr<ITypeLib> tl;
    {
      check::Case c("typelib: loads from PIK.ocx");
      // REGKIND_NONE loads the library without registering it, so the test leaves the machine's
      // registration alone.
      c.Hr(LoadTypeLibEx(g_path, REGKIND_NONE, tl.Out()), "LoadTypeLibEx");
    }
    if (tl) {
      TestLibraryAttributes(tl.Get());
      TestTypeOrder(tl.Get());
      TestClasses(tl.Get());
      TestMembers(tl.Get());
    }
    // As a data file the module gives access to its resources without running its code or loading
    // what it imports. This happens whether or not the type library loaded.
    UniqueModule m(LoadLibraryExW(g_path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (m) {
      TestTypeLibResource(m.Get(), tl.Get());
      TestIidResources(m.Get());
      TestBitmap(m.Get());
      TestVersion(m.Get());
    } else {
      // Records a failure explicitly; otherwise a file that cannot be opened would skip the
      // resource tests without a trace.
      check::Case c("resources: file opens as data");
      c.That(false, "LoadLibraryEx");
    }
  }
  CoUninitialize();
  return check::Failures();
}
