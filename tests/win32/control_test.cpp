// PIK as an ActiveX control in a container of this test's own: what a
// container asks of it (interfaces, misc status, class info, pages,
// connection points), persistence round trips through a recording property
// bag, an HGLOBAL stream and a storage, bad bags and bad streams, the dirty
// flag and property-changed notices, the face drawn into a memory bitmap
// and a metafile, in-place activation in a window at design and run time,
// and the verbs: the properties verb through the site's frame or the
// control's own, and the registered verbs that EnumVerbs lists.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "container_parts.h"
#include "pik_h.h"
#include "platform/win32/unique_task_memory.h"

namespace {

using parts::Adopt;
using parts::ComPtr;
using parts::UniqueBstr;
using parts::UniqueVariant;

// The tests expect this exact value from two routes: GetMiscStatus in TestWhatContainersAsk and
// the dwMiscStatus that QuickActivate fills in. The first test also holds it against what the
// registry gives for the class, so a change to the control's status has to be made in its
// registration and here as well.
constexpr DWORD kMiscStatus = 132497;
// Colours are compared for exact equality in CheckFace. Any other shade counts as a wrong pixel
// unless it is dark or lies inside the label's rectangle.
constexpr std::uint32_t kYellow = 0xFFFF80;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Dispatch ids of the stored properties.
constexpr DISPID kCaption = 0x68030000, kPikWidth = 0x68030001, kPikHeight = 0x68030002, kPikSQL = 0x68030004,
                 kPikTitle = 0x68030005;

// Returns an empty pointer when either the ProgID lookup or the creation fails, with the failure
// already recorded on the case, so callers only have to test the pointer and leave. Going through
// the ProgID means the control must be registered on the machine before the tests run.
ComPtr<_PIK> NewPik(check::Case& c) {
  CLSID clsid;
  ComPtr<_PIK> p;
  if (c.Hr(CLSIDFromProgID(L"prjjPIK.PIK", &clsid), "ProgID"))
    c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, parts::IidOf(p), p.OutVoid()), "create PIK");
  return p;
}

// Gives an empty pointer when `p` is empty or the interface is refused. An empty `p` records
// nothing here, because NewPik has already recorded that failure; a refusal is recorded under the
// interface's name.
template <class I>
ComPtr<I> As(check::Case& c, const ComPtr<_PIK>& p, const char* name) {
  ComPtr<I> i;
  if (p) c.Hr(parts::As(p, &i), std::string("QueryInterface ") + name);
  return i;
}

// A control placed new, as a designer places it: sited first (design mode
// unless told), then InitNew.
struct Placed {
  // Stays empty when creation failed; `ok` is then false too.
  ComPtr<_PIK> pik;
  ComPtr<parts::Site> site;
  // Turns true only when every step of the constructor succeeded. Tests look at it before they
  // touch `pik` or `site`, since an early return leaves one or both of them empty.
  bool ok = false;
  Placed(check::Case& c, bool userMode = false, bool sited = true) {
    pik = NewPik(c);
    if (!pik) return;
    if (sited) {
      // The mode is stored in the site before SetClientSite, so a control that asks for the
      // ambient while it is being sited already gets the right answer. Changing `userMode` later
      // has to be followed by OnAmbientPropertyChange, as TestFace and TestInPlace do.
      site = Adopt(new parts::Site());
      site->userMode = userMode;
      auto ole = As<IOleObject>(c, pik, "IOleObject");
      if (!ole || !c.Hr(ole->SetClientSite(site.Get()), "SetClientSite")) return;
    }
    // InitNew runs for every Placed, including those that a test then loads from a bag, a stream
    // or a storage. Those tests therefore also rely on the control accepting a Load after InitNew,
    // although a second InitNew is refused, as TestDirtyAndNotices checks.
    auto init = As<IPersistStreamInit>(c, pik, "IPersistStreamInit");
    ok = init && c.Hr(init->InitNew(), "InitNew");
  }
};

// Reads one text property through a pointer to its getter. The HRESULT is dropped, so a failing
// getter shows up only as a wrong text in the comparison that follows. The parts::Text used in the
// bag tests is something else: it makes a variant.
std::wstring Text(HRESULT (STDMETHODCALLTYPE _PIK::*get)(BSTR*), const ComPtr<_PIK>& p) {
  UniqueBstr b;
  (p.Get()->*get)(b.Out());
  return std::wstring(b.View());
}
short Size(HRESULT (STDMETHODCALLTYPE _PIK::*get)(short*), const ComPtr<_PIK>& p) {
  // Starts at -1, which no test expects as a size, so a getter that fails without writing its
  // result cannot pass for a real value.
  short v = -1;
  (p.Get()->*get)(&v);
  return v;
}

// The five stored properties as one value. Initialisers depend on the field order: SQL, title,
// caption, height, width. That is not the order in which Set applies them or in which a property
// bag holds them, so `{L"", L"", L"", 7000, 5000}` means height 7000 and width 5000.
struct Props {
  std::wstring sql, title, caption;
  short height = 0, width = 0;
  bool operator==(const Props&) const = default;
};

Props Read(const ComPtr<_PIK>& p) {
  return {Text(&_PIK::get_PikSQL, p), Text(&_PIK::get_PikTitle, p), Text(&_PIK::get_Caption, p),
          Size(&_PIK::get_PikHeight, p), Size(&_PIK::get_PikWidth, p)};
}

// The order of these calls is part of the tests: TestDirtyAndNotices expects one notice per setter
// in just this sequence. The setters' results are not looked at here; a rejected value shows when
// the properties are read back.
void Set(const ComPtr<_PIK>& p, const Props& v) {
  UniqueBstr sql(v.sql), title(v.title), caption(v.caption);
  p->put_PikSQL(sql.Get());
  p->put_PikHeight(v.height);
  p->put_PikWidth(v.width);
  p->put_PikTitle(title.Get());
  p->put_Caption(caption.Get());
}

// Compares field by field rather than with one equality test, so that a failure names the property
// that differs.
void CompareProps(check::Case& c, const Props& got, const Props& want, const std::string& what) {
  c.Eq(got.sql, want.sql, what + " PikSQL");
  c.Eq(got.height, want.height, what + " PikHeight");
  c.Eq(got.width, want.width, what + " PikWidth");
  c.Eq(got.title, want.title, what + " PikTitle");
  c.Eq(got.caption, want.caption, what + " Caption");
}

SIZEL Extent(const ComPtr<_PIK>& p) {
  // Stays at -1 by -1 if the object has no IOleObject or GetExtent leaves it alone, a value that
  // none of the expected extents matches.
  SIZEL s = {-1, -1};
  ComPtr<IOleObject> ole;
  if (SUCCEEDED(parts::As(p, &ole))) ole->GetExtent(DVASPECT_CONTENT, &s);
  return s;
}

// Draws the control at its extent, at (x0, y0) in a bitmap.
HRESULT DrawAt(const ComPtr<_PIK>& p, const parts::Bitmap& bmp, RECTL bounds) {
  ComPtr<IViewObject> view;
  HRESULT hr = parts::As(p, &view);
  if (FAILED(hr)) return hr;
  // The rectangle is in the logical units of the bitmap's device context, which are pixels unless
  // a test changes the mapping mode. The result goes back to the caller, because some tests check
  // it and others judge only the pixels.
  return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, bmp.dc(), &bounds, nullptr, nullptr, 0);
}

// Turns the control's extent from HIMETRIC, 2540 to the inch, into a pixel rectangle with its top
// left at (x0, y0). At 96 DPI the designed width of 1852 gives 1852 * 96 / 2540, or 70 pixels, and
// the height of 820 gives 31.
RECTL ExtentAt(const ComPtr<_PIK>& p, LONG x0, LONG y0) {
  SIZEL s = Extent(p);
  return {x0, y0, x0 + parts::HimetricToPixels(s.cx), y0 + parts::HimetricToPixels(s.cy)};
}

// HRESULTs are compared as hexadecimal text so that a failed check shows the code in its usual
// form and not as a negative decimal number.
std::string Hx(HRESULT hr) { return check::Hex(static_cast<unsigned long>(hr)); }

// ------------------------------------------------ what containers ask

void TestWhatContainersAsk() {
  check::Case c("a container finds every control interface, the misc status, the class and the page");
  Placed placed(c);
  if (!placed.ok) return;
  const ComPtr<_PIK>& p = placed.pik;
  const struct {
    const IID* iid;
    const char* name;
  } ifaces[] = {{&IID_IOleObject, "IOleObject"},
                {&IID_IOleControl, "IOleControl"},
                {&IID_IOleWindow, "IOleWindow"},
                {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
                {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject"},
                {&IID_IViewObject, "IViewObject"},
                {&IID_IViewObject2, "IViewObject2"},
                {&IID_IProvideClassInfo, "IProvideClassInfo"},
                {&IID_IProvideClassInfo2, "IProvideClassInfo2"},
                {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
                {&IID_ISpecifyPropertyPages, "ISpecifyPropertyPages"},
                {&IID_IPersist, "IPersist"},
                {&IID_IPersistStreamInit, "IPersistStreamInit"},
                {&IID_IPersistPropertyBag, "IPersistPropertyBag"},
                {&IID_IPersistStorage, "IPersistStorage"},
                {&IID_IQuickActivate, "IQuickActivate"},
                {&IID_IDispatch, "IDispatch"}};
  for (const auto& i : ifaces) {
    // Declared inside the loop so that each reference is released before the next interface is
    // asked for.
    ComPtr<IUnknown> u;
    c.Hr(p->QueryInterface(*i.iid, u.OutVoid()), std::string("QI ") + i.name);
  }
  // Every interface leads back to the same object.
  ComPtr<IUnknown> a, b;
  auto ole = As<IOleObject>(c, p, "IOleObject");
  auto view = As<IViewObject2>(c, p, "IViewObject2");
  if (ole && view) {
    // COM decides whether two interfaces belong to one object by comparing their IUnknown
    // pointers. Both queries must therefore give the same address, whichever interface they start
    // from.
    ole->QueryInterface(parts::IidOf(a), a.OutVoid());
    view->QueryInterface(parts::IidOf(b), b.OutVoid());
    c.That(a.Get() == b.Get(), "one identity");
  }

  DWORD status = 0;
  if (ole) c.Hr(ole->GetMiscStatus(DVASPECT_CONTENT, &status), "GetMiscStatus");
  c.Eq(status, kMiscStatus, "misc status");
  DWORD registered = 0;
  // Containers may read the status from the registry without creating the control, so the
  // registered value and the one the object reports have to agree.
  c.Hr(OleRegGetMiscStatus(CLSID_PIK, DVASPECT_CONTENT, &registered), "registered misc status");
  c.Eq(status, registered, "misc status agrees with the registration");
  LPOLESTR type = nullptr;
  if (ole && c.Hr(ole->GetUserType(USERCLASSTYPE_FULL, &type), "GetUserType")) {
    c.Eq(std::wstring(type ? type : L""), std::wstring(L"PIK Control"),
         "the user type, as a component list shows it");
    // GetUserType hands over a string from the task allocator, and the caller has to free it.
    CoTaskMemFree(type);
  }

  auto info = As<IProvideClassInfo2>(c, p, "IProvideClassInfo2");
  if (info) {
    ComPtr<ITypeInfo> ti;
    if (c.Hr(info->GetClassInfo(ti.Out()), "GetClassInfo")) {
      TYPEATTR* attr = nullptr;
      if (c.Hr(ti->GetTypeAttr(&attr), "GetTypeAttr")) {
        c.That(attr->guid == CLSID_PIK, "the class info is PIK's coclass");
        c.Eq(static_cast<int>(attr->typekind), static_cast<int>(TKIND_COCLASS), "type kind");
        // The attributes belong to the type library and must go back through the same ITypeInfo
        // that gave them out; they are not to be freed any other way.
        ti->ReleaseTypeAttr(attr);
      }
    }
    GUID source = GUID_NULL;
    c.Hr(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), "GetGUID");
    c.That(source == DIID___PIK, "the default source interface is __PIK");
  }

  auto pages = As<ISpecifyPropertyPages>(c, p, "ISpecifyPropertyPages");
  if (pages) {
    CAUUID ids = {};
    if (c.Hr(pages->GetPages(&ids), "GetPages")) {
      c.Eq(ids.cElems, 1ul, "one page");
      // The element is read only when the count is exactly one, so an empty or null array is not
      // dereferenced after the count check has failed.
      if (ids.cElems == 1) c.That(ids.pElems[0] == CLSID_PropPik, "the page is PropPik");
      CoTaskMemFree(ids.pElems);
    }
  }

  auto points = As<IConnectionPointContainer>(c, p, "IConnectionPointContainer");
  if (points) {
    // Each point is checked in both directions: it must name the interface it was asked for, and
    // it must lead back to the container that it came from. A control that handed out one shared
    // point for both interfaces would fail on one of them.
    for (const IID* iid : {&DIID___PIK, &IID_IPropertyNotifySink}) {
      ComPtr<IConnectionPoint> cp;
      if (c.Hr(points->FindConnectionPoint(*iid, cp.Out()), "FindConnectionPoint")) {
        IID got = GUID_NULL;
        cp->GetConnectionInterface(&got);
        c.That(got == *iid, "the point's interface");
        ComPtr<IConnectionPointContainer> back;
        cp->GetConnectionPointContainer(back.Out());
        c.That(back.Get() == points.Get(), "the point's container");
      }
    }
    ComPtr<IConnectionPoint> none;
    c.Eq(points->FindConnectionPoint(IID_IDispatch, none.Out()), CONNECT_E_NOCONNECTION,
         "no point for another interface");
    ComPtr<IEnumConnectionPoints> e;
    int n = 0;
    if (c.Hr(points->EnumConnectionPoints(e.Out()), "EnumConnectionPoints")) {
      // The enumerator is asked for one point at a time, which is the only count for which Next
      // accepts a null pointer for the number fetched.
      ComPtr<IConnectionPoint> cp;
      while (e->Next(1, cp.Out(), nullptr) == S_OK) ++n;
    }
    c.Eq(n, 2, "connection points enumerated");
    // __PIK takes a sink but never calls it; a sink of the wrong kind is refused.
    ComPtr<IConnectionPoint> events;
    // Fetched again because the loop above released its points at the end of each pass. A
    // NotifySink does not implement __PIK, so Advise has to refuse it with CONNECT_E_CANNOTCONNECT
    // and no connection comes into being.
    points->FindConnectionPoint(DIID___PIK, events.Out());
    auto sink = Adopt(new parts::NotifySink());
    DWORD cookie = 0;
    if (events) c.Eq(events->Advise(sink.Get(), &cookie), CONNECT_E_CANNOTCONNECT, "a property sink on __PIK");
  }
}

// --------------------------------------------------------- persistence

const Props kEdited = {L"SELECT code, name FROM customers", L"Pick a customer", L"Customers", 6500, 9000};

// Ways to save a control and load a fresh one from what was saved.
struct Way {
  // Goes into the titles of the test cases only; nothing selects a way by its name.
  const char* name;
  // Puts the control's state into a new medium and hands that over in `saved` as a plain IUnknown,
  // so one test loop can serve a bag, a stream and a storage alike. `saved` keeps the medium alive
  // between the two steps.
  std::function<HRESULT(const ComPtr<_PIK>&, ComPtr<IUnknown>& saved)> save;
  // Asks `saved` for the interface it needs and loads from it. It must be given what the `save` of
  // the same entry produced, since the interface query is not checked.
  std::function<HRESULT(const ComPtr<_PIK>&, const ComPtr<IUnknown>& saved)> load;
};

// The property bag has to stay first: TestRoundTrips takes `Ways()[0]` and casts what it saved to
// a RecordingBag. A new way to save belongs at the end of the list.
std::vector<Way> Ways() {
  return {
      {"property bag",
       [](const ComPtr<_PIK>& p, ComPtr<IUnknown>& saved) {
         ComPtr<IPersistPropertyBag> pb;
         HRESULT hr = parts::As(p, &pb);
         if (FAILED(hr)) return hr;
         auto bag = Adopt(new parts::RecordingBag());
         // The first TRUE clears the dirty flag and the second asks for all properties, including
         // those that still have their default values. A container that passes FALSE there allows
         // the control to leave defaults out.
         hr = pb->Save(bag.Get(), TRUE, TRUE);
         saved = bag;
         return hr;
       },
       [](const ComPtr<_PIK>& p, const ComPtr<IUnknown>& saved) {
         ComPtr<IPersistPropertyBag> pb;
         HRESULT hr = parts::As(p, &pb);
         if (FAILED(hr)) return hr;
         ComPtr<IPropertyBag> bag;
         parts::As(saved, &bag);
         return pb->Load(bag.Get(), nullptr);
       }},
      {"HGLOBAL stream",
       [](const ComPtr<_PIK>& p, ComPtr<IUnknown>& saved) {
         ComPtr<IPersistStreamInit> ps;
         HRESULT hr = parts::As(p, &ps);
         if (FAILED(hr)) return hr;
         ComPtr<IStream> s;
         // With a null handle and TRUE the stream allocates its own memory and frees it on the
         // last release, so holding the stream in `saved` is all the ownership that is needed.
         hr = CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
         if (FAILED(hr)) return hr;
         hr = ps->Save(s.Get(), TRUE);
         saved = s;
         return hr;
       },
       [](const ComPtr<_PIK>& p, const ComPtr<IUnknown>& saved) {
         ComPtr<IPersistStreamInit> ps;
         HRESULT hr = parts::As(p, &ps);
         if (FAILED(hr)) return hr;
         ComPtr<IStream> s;
         parts::As(saved, &s);
         LARGE_INTEGER zero = {};
         // Saving leaves the seek pointer behind the last byte written. Without going back to the
         // start, Load would find nothing to read.
         s->Seek(zero, STREAM_SEEK_SET, nullptr);
         return ps->Load(s.Get());
       }},
      {"storage",
       [](const ComPtr<_PIK>& p, ComPtr<IUnknown>& saved) {
         ComPtr<IPersistStorage> ps;
         HRESULT hr = parts::As(p, &ps);
         if (FAILED(hr)) return hr;
         ComPtr<ILockBytes> bytes;
         ComPtr<IStorage> stg;
         // The storage lives in memory: a byte array over an HGLOBAL, with a compound file laid
         // over it. No file is created on disk.
         hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out());
         if (SUCCEEDED(hr))
           hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                             stg.Out());
         if (FAILED(hr)) return hr;
         // TRUE has another meaning here than in the stream's Save: it says that the storage is
         // the one the object was loaded from or created in, not that the dirty flag is to be
         // cleared.
         hr = ps->Save(stg.Get(), TRUE);
         // After Save an object may not write to its storage until SaveCompleted is called. Null
         // tells it to go on with the storage it has. The commit comes after that, when the
         // control has finished writing.
         if (SUCCEEDED(hr)) hr = ps->SaveCompleted(nullptr);
         if (SUCCEEDED(hr)) hr = stg->Commit(STGC_DEFAULT);
         saved = stg;
         return hr;
       },
       [](const ComPtr<_PIK>& p, const ComPtr<IUnknown>& saved) {
         ComPtr<IPersistStorage> ps;
         HRESULT hr = parts::As(p, &ps);
         if (FAILED(hr)) return hr;
         ComPtr<IStorage> stg;
         parts::As(saved, &stg);
         return ps->Load(stg.Get());
       }},
  };
}

// Draws a control in design mode at its extent.
void DrawFace(const ComPtr<_PIK>& p, const parts::Bitmap& bmp) { DrawAt(p, bmp, ExtentAt(p, 2, 2)); }

void TestRoundTrips() {
  for (const Way& w : Ways()) {
    check::Case c(std::string("round trip through a ") + w.name + ": every property and the face");
    Placed a(c);
    if (!a.ok) continue;
    // The control is moved away from its defaults first. With default values a Load that did
    // nothing could pass, because the second control starts out with the same ones.
    Set(a.pik, kEdited);
    ComPtr<IUnknown> saved;
    if (!c.Hr(w.save(a.pik, saved), "save")) continue;
    Placed b(c);
    if (!b.ok) continue;
    if (!c.Hr(w.load(b.pik, saved), "load into a fresh control")) continue;
    CompareProps(c, Read(b.pik), kEdited, "loaded");
    SIZEL ea = Extent(a.pik), eb = Extent(b.pik);
    c.That(ea.cx == eb.cx && ea.cy == eb.cy, "the same extent");
    // Both bitmaps have the same size and both faces are drawn at (2, 2), so equal faces give
    // equal bitmaps and no offset has to be allowed for.
    parts::Bitmap fa(300, 60), fb(300, 60);
    DrawFace(a.pik, fa);
    DrawFace(b.pik, fb);
    c.That(fa.SameAs(fb), "the same face, pixel for pixel");
    // Two bitmaps left blank would also be equal, so the comparison above proves something only if
    // at least one of them differs from an untouched bitmap.
    c.That(!fa.SameAs(parts::Bitmap(300, 60)), "a face was drawn");
  }
  {
    check::Case c(
        "property bag: keys, order, types and values written; a control never changed writes its defaults");
    Placed a(c);
    if (!a.ok) return;
    Set(a.pik, kEdited);
    ComPtr<IUnknown> saved;
    c.Hr(Ways()[0].save(a.pik, saved), "save");
    // `saved` holds only an IUnknown, so the cast goes down through IPropertyBag to the recording
    // class. It is valid just because the first entry of Ways saved into a RecordingBag; for a
    // stream or a storage it would be undefined.
    auto* bag = static_cast<parts::RecordingBag*>(static_cast<IPropertyBag*>(saved.Get()));
    const std::vector<std::pair<std::wstring, VARTYPE>> want = {{L"PikSQL", VT_BSTR},
                                                                {L"PikHeight", VT_I2},
                                                                {L"PikWidth", VT_I2},
                                                                {L"PikTitle", VT_BSTR},
                                                                {L"Caption", VT_BSTR}};
    // Name, type and order are all compared. The sizes have to be written as VT_I2 and not as text
    // or 32-bit integers, although loading accepts those too, as TestBags shows.
    c.That(bag->writes == want, "the five keys in order with their types");
    if (auto* e = bag->Find(L"PikHeight"))
      c.Eq(V_I2(e->value.Get()), static_cast<short>(6500), "PikHeight written");
    if (auto* e = bag->Find(L"Caption"))
      c.Eq(std::wstring(V_BSTR(e->value.Get())), std::wstring(L"Customers"), "Caption written");

    // A control that was only placed new has an empty title, while loading from an empty bag gives
    // "Select from List". The title's default therefore depends on whether the control was
    // initialised or read.
    Placed fresh(c);
    ComPtr<IUnknown> plain;
    c.Hr(Ways()[0].save(fresh.pik, plain), "save a new control");
    auto* pb = static_cast<parts::RecordingBag*>(static_cast<IPropertyBag*>(plain.Get()));
    if (auto* e = pb->Find(L"PikWidth"))
      c.Eq(V_I2(e->value.Get()), static_cast<short>(5000), "PikWidth of a new control");
    if (auto* e = pb->Find(L"PikTitle"))
      c.Eq(std::wstring(V_BSTR(e->value.Get())), std::wstring(L""), "PikTitle of a new control");
  }
  {
    check::Case c("stream: GetSizeMax is the size written, and the stream starts with its signature and version");
    Placed a(c);
    if (!a.ok) return;
    Set(a.pik, kEdited);
    auto ps = As<IPersistStreamInit>(c, a.pik, "IPersistStreamInit");
    ULARGE_INTEGER max = {};
    c.Hr(ps->GetSizeMax(&max), "GetSizeMax");
    ComPtr<IStream> s;
    CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
    // FALSE leaves the dirty flag as it is; this case is only about the bytes.
    c.Hr(ps->Save(s.Get(), FALSE), "Save");
    STATSTG st = {};
    s->Stat(&st, STATFLAG_NONAME);
    // Containers may use GetSizeMax to set aside room before saving. The interface allows an upper
    // bound, but this test asks for the exact number of bytes. The length is taken from Stat,
    // since the memory block behind the stream can be larger than what was written.
    c.Eq(static_cast<unsigned long>(st.cbSize.QuadPart), static_cast<unsigned long>(max.QuadPart), "size");
    HGLOBAL h = nullptr;
    // The handle still belongs to the stream: it is locked and unlocked here but not freed, and it
    // is good only while `s` is alive.
    GetHGlobalFromStream(s.Get(), &h);
    auto* bytes = static_cast<const unsigned char*>(GlobalLock(h));
    c.That(
        bytes && std::string(reinterpret_cast<const char*>(bytes), 4) == "PIKS" && bytes[4] == 1 && bytes[5] == 0,
        "PIKS, version 1");
    GlobalUnlock(h);
  }
}

// Bags as other designers write them, and bags the control cannot take.
void TestBags() {
  struct Entry {
    const wchar_t* name;
    UniqueVariant value;
  };
  struct BagCase {
    const char* name;
    std::vector<Entry> entries;
    // What Load must return. It is compared as hexadecimal text through Hx.
    HRESULT hr;
    // The properties after the read, including those applied before a bad entry stopped it. With
    // the height unreadable, the SQL text is already "SELECT 1", the sizes are still 5000 and the
    // title is still empty, because its default is applied only when the read gets that far.
    Props want;
    const wchar_t* logged;  // the entry the error log names, or null
  };
  const std::vector<BagCase> cases = {
      {"sizes as text",
       {{L"PikHeight", parts::Text(L"6500")}, {L"PikWidth", parts::Text(L" 9000 ")}},
       S_OK,
       {L"", L"Select from List", L"", 6500, 9000},
       nullptr},
      {"sizes as 32-bit integers, taken unclamped",
       {{L"PikHeight", UniqueVariant::I4(4000)}, {L"PikWidth", UniqueVariant::I4(5000)}},
       S_OK,
       {L"", L"Select from List", L"", 4000, 5000},
       nullptr},
      {"a size as a real, rounded half to even",
       {{L"PikHeight", UniqueVariant::R8(6000.5)}},
       S_OK,
       {L"", L"Select from List", L"", 6000, 5000},
       nullptr},
      {"an empty bag gives the defaults", {}, S_OK, {L"", L"Select from List", L"", 5000, 5000}, nullptr},
      {"a height that is no number stops the read there",
       {{L"PikSQL", parts::Text(L"SELECT 1")},
        {L"PikHeight", parts::Text(L"tall")},
        {L"PikWidth", UniqueVariant::I2(9000)},
        {L"PikTitle", parts::Text(L"never read")}},
       static_cast<HRESULT>(0x800A000D),
       {L"SELECT 1", L"", L"", 5000, 5000},
       L"PikHeight"},
      {"a width beyond 16 bits stops the read there",
       {{L"PikHeight", UniqueVariant::I2(7000)},
        {L"PikWidth", UniqueVariant::I4(70000)},
        {L"Caption", parts::Text(L"no")}},
       static_cast<HRESULT>(0x800A0006),
       {L"", L"", L"", 7000, 5000},
       L"PikWidth"},
  };
  for (const BagCase& bc : cases) {
    check::Case c(std::string("bag: ") + bc.name);
    Placed p(c);
    if (!p.ok) continue;
    auto bag = Adopt(new parts::RecordingBag());
    // The bag holds just these entries. For the other keys the control has to cope with a bag that
    // does not know them and fall back on its defaults.
    for (const Entry& e : bc.entries) bag->Put(e.name, e.value);
    auto log = Adopt(new parts::ErrorLog());
    auto pb = As<IPersistPropertyBag>(c, p.pik, "IPersistPropertyBag");
    if (!pb) continue;
    // Clears the thread's error object, so a description found after Load was set by this Load and
    // is not left over from an earlier case.
    SetErrorInfo(0, nullptr);
    HRESULT hr = pb->Load(bag.Get(), log.Get());
    c.Eq(Hx(hr), Hx(bc.hr), "Load");
    CompareProps(c, Read(p.pik), bc.want, "after the read");
    if (bc.logged) {
      // Exactly one entry is logged because the read stops at the first value it cannot take: in
      // the case with the bad height, neither the width nor the title is read after it.
      c.Eq(log->errors.size(), 1u, "one error logged");
      if (!log->errors.empty()) c.Eq(log->errors[0].first, std::wstring(bc.logged), "the entry logged");
      ComPtr<IErrorInfo> info;
      UniqueBstr d;
      if (GetErrorInfo(0, info.Out()) == S_OK && info) info->GetDescription(d.Out());
      c.That(!std::wstring(d.View()).empty(), "the error info describes the error");
    } else {
      c.Eq(log->errors.size(), 0u, "nothing logged");
      // Every key was asked for, in order, as the bag stores it.
      std::vector<std::wstring> names;
      // Only the names are compared here; RecordingBag keeps a further value with each read, which
      // this check leaves aside.
      for (auto& r : bag->reads) names.push_back(r.first);
      c.That(names == std::vector<std::wstring>{L"PikSQL", L"PikHeight", L"PikWidth", L"PikTitle", L"Caption"},
             "read in order");
    }
  }
}

// Returns the exact bytes the control writes, or an empty vector if saving fails. The dirty flag
// is left alone. TestBadStreams makes its damaged variants from this result.
std::vector<unsigned char> SavedStream(check::Case& c, const ComPtr<_PIK>& p) {
  auto ps = As<IPersistStreamInit>(c, p, "IPersistStreamInit");
  ComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
  if (!ps || !c.Hr(ps->Save(s.Get(), FALSE), "Save")) return {};
  HGLOBAL h = nullptr;
  GetHGlobalFromStream(s.Get(), &h);
  STATSTG st = {};
  s->Stat(&st, STATFLAG_NONAME);
  auto* b = static_cast<const unsigned char*>(GlobalLock(h));
  // The bytes are copied while the memory is locked and the stream is still alive; the vector then
  // depends on neither of them.
  std::vector<unsigned char> out(b, b + st.cbSize.QuadPart);
  GlobalUnlock(h);
  return out;
}

ComPtr<IStream> StreamOf(const std::vector<unsigned char>& bytes) {
  ComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
  ULONG n = 0;
  // An empty vector may have a null data pointer, so nothing is written for it and the stream
  // simply stays empty.
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
  // Rewinds to the start, because the write has left the seek pointer at the end and a Load would
  // otherwise see every stream as empty.
  LARGE_INTEGER zero = {};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  return s;
}

void TestBadStreams() {
  check::Case setup("bad streams: a good stream to spoil");
  Placed source(setup);
  if (!source.ok) return;
  Set(source.pik, kEdited);
  const std::vector<unsigned char> good = SavedStream(setup, source.pik);
  // The entries below change bytes as far as offset 13, so a shorter stream would be indexed out
  // of range before any of the cases ran.
  if (!setup.That(good.size() > 20, "stream saved")) return;

  // Each variant starts from its own copy of the good stream, so every case carries only the one
  // kind of damage it is named for.
  auto with = [&](std::function<void(std::vector<unsigned char>&)> spoil) {
    std::vector<unsigned char> b = good;
    spoil(b);
    return b;
  };
  // Four answers keep four situations apart: data that is not the control's, data from a later
  // version, data from an earlier one, and data that breaks off or contradicts itself. The edits
  // show the layout: the signature at offset 0, the version at 4, the payload size from 8, and the
  // payload from 12 on, beginning with a text length.
  const HRESULT kForeign = STG_E_INVALIDHEADER, kNewer = STG_E_OLDDLL, kOlder = STG_E_OLDFORMAT,
                kDamaged = STG_E_DOCFILECORRUPT;
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    HRESULT hr;
  } cases[] = {
      {"an empty stream", {}, kDamaged},
      {"cut inside the header", with([](auto& b) { b.resize(7); }), kDamaged},
      {"only the header", with([](auto& b) { b.resize(12); }), kDamaged},
      {"cut one byte short", with([](auto& b) { b.pop_back(); }), kDamaged},
      {"another signature", with([](auto& b) { b[0] = 'X'; }), kForeign},
      {"a newer version", with([](auto& b) { b[4] = 2; }), kNewer},
      {"version 0", with([](auto& b) { b[4] = 0; }), kOlder},
      {"a text length beyond the payload", with([](auto& b) {
         b[12] = 0xFF;
         b[13] = 0xFF;
       }),
       kDamaged},
      {"a payload size beyond what the control takes", with([](auto& b) { b[11] = 0x7F; }), kDamaged},
      {"a payload longer than its values", with([](auto& b) {
         b.push_back(0);
         b.push_back(0);
         b[8] += 2;
       }),
       kDamaged},
  };
  for (const auto& bad : cases) {
    check::Case c(std::string("bad stream: ") + bad.name);
    Placed p(c);
    if (!p.ok) continue;
    // Every value differs from the saved one, for instance a height of 7000 against 6500, so a
    // Load that applied even one property before it found the damage would be noticed. Streams are
    // all or nothing here, unlike property bags, which keep what was read before the bad entry.
    const Props before = {L"kept", L"kept title", L"kept caption", 7000, 8000};
    Set(p.pik, before);
    auto ps = As<IPersistStreamInit>(c, p.pik, "IPersistStreamInit");
    // The stream is thrown away; the save only serves to clear the flag that the setters raised.
    // Without it the check for a clean control after the failed Load would tell nothing.
    ps->Save(StreamOf({}).Get(), TRUE);  // clean
    const SIZEL extent = Extent(p.pik);
    ComPtr<IStream> s = StreamOf(bad.bytes);
    c.Eq(Hx(ps->Load(s.Get())), Hx(bad.hr), "Load");
    CompareProps(c, Read(p.pik), before, "unchanged");
    SIZEL now = Extent(p.pik);
    c.That(now.cx == extent.cx && now.cy == extent.cy, "extent unchanged");
    c.Eq(ps->IsDirty(), S_FALSE, "still clean");
  }
  {
    check::Case c("bad storage: one without the control's stream");
    Placed p(c);
    if (!p.ok) return;
    Set(p.pik, kEdited);
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> stg;
    CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out());
    StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, stg.Out());
    auto ps = As<IPersistStorage>(c, p.pik, "IPersistStorage");
    // The storage was just created and holds no streams. Any failure code will do, as long as the
    // properties stay as they were.
    c.That(ps && FAILED(ps->Load(stg.Get())), "Load fails");
    CompareProps(c, Read(p.pik), kEdited, "unchanged");
  }
}

// ------------------------------------------------- dirty and notices

void TestDirtyAndNotices() {
  check::Case c("dirty flag and property-changed notices with dispatch ids");
  Placed p(c);
  if (!p.ok) return;
  auto ps = As<IPersistStreamInit>(c, p.pik, "IPersistStreamInit");
  auto storage = As<IPersistStorage>(c, p.pik, "IPersistStorage");
  auto points = As<IConnectionPointContainer>(c, p.pik, "IConnectionPointContainer");
  if (!ps || !storage || !points) return;
  c.Eq(ps->IsDirty(), S_FALSE, "clean when placed new");
  // Placed has already called InitNew, so this is the second call and must be refused.
  c.Eq(ps->InitNew(), E_UNEXPECTED, "placed new only once");

  ComPtr<IConnectionPoint> cp;
  points->FindConnectionPoint(IID_IPropertyNotifySink, cp.Out());
  auto sink = Adopt(new parts::NotifySink());
  DWORD cookie = 0;
  // The cookie is needed for Unadvise at the end of the test, and the sink must be connected
  // before the setters run, or their notices would be lost.
  if (!cp || !c.Hr(cp->Advise(sink.Get(), &cookie), "Advise")) return;

  Set(p.pik, kEdited);
  c.That(sink->changed == std::vector<DISPID>{kPikSQL, kPikHeight, kPikWidth, kPikTitle, kCaption},
         "one notice per setter, by dispatch id");
  // Both persistence interfaces have to report one shared flag: a container may save through one
  // of them and ask the other.
  c.Eq(ps->IsDirty(), S_OK, "dirty after a change");
  c.Eq(storage->IsDirty(), S_OK, "dirty through IPersistStorage too");

  // Late-bound, as a script in a designer sets it.
  sink->changed.clear();
  ComPtr<IDispatch> d;
  parts::As(p.pik, &d);
  // The value is passed as text on purpose: a script may hand over "7500", and Invoke has to
  // convert it to the property's short.
  UniqueVariant v = parts::Text(L"7500");
  DISPID put = DISPID_PROPERTYPUT;
  // A property put needs its single argument named DISPID_PROPERTYPUT, hence one argument and one
  // named argument.
  DISPPARAMS dp = {v.Get(), &put, 1, 1};
  c.Hr(d->Invoke(kPikWidth, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), "Invoke PikWidth");
  c.That(sink->changed == std::vector<DISPID>{kPikWidth}, "notice of a late-bound put");

  ComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
  // Both saves go to the same stream, the second behind the first. That does no harm because
  // nothing reads it; only the dirty flag matters here.
  ps->Save(s.Get(), FALSE);
  c.Eq(ps->IsDirty(), S_OK, "still dirty after a save that keeps the flag");
  ps->Save(s.Get(), TRUE);
  c.Eq(ps->IsDirty(), S_FALSE, "clean after a save that clears it");

  UniqueBstr t(L"again");
  // Makes the control dirty again, since the save above has just cleared the flag and the bag
  // saves need something to keep or clear.
  p.pik->put_PikTitle(t.Get());
  auto bag = Adopt(new parts::RecordingBag());
  auto pb = As<IPersistPropertyBag>(c, p.pik, "IPersistPropertyBag");
  pb->Save(bag.Get(), FALSE, TRUE);
  c.Eq(ps->IsDirty(), S_OK, "a bag save that keeps the flag");
  pb->Save(bag.Get(), TRUE, TRUE);
  c.Eq(ps->IsDirty(), S_FALSE, "a bag save that clears it");

  // Reading applies the caption through its setter, which tells the
  // container; the control is clean after it.
  sink->changed.clear();
  c.Hr(pb->Load(bag.Get(), nullptr), "Load");
  c.That(sink->changed == std::vector<DISPID>{kCaption}, "the caption's notice while reading");
  c.Eq(ps->IsDirty(), S_FALSE, "clean after a load");

  c.Hr(cp->Unadvise(cookie), "Unadvise");
  c.Eq(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION, "a cookie is good once");
  sink->changed.clear();
  // The setter runs just as it did before, but with no sink connected the list, cleared one line
  // earlier, must stay empty.
  p.pik->put_PikTitle(t.Get());
  c.Eq(sink->changed.size(), 0u, "no notice after Unadvise");
}

// ------------------------------------------------------------- the face

// Checks one drawing: inside `bounds` every pixel is the yellow or lies in
// `label` and there are dark pixels in `label`; outside `bounds` all is
// white.
// A played-back metafile may land a pixel off: `margin` pixels along the
// edges are not judged.
void CheckFace(check::Case& c, const parts::Bitmap& bmp, const RECT& bounds, const RECT& label,
               const std::string& what, int margin = 0) {
  int wrongOutside = 0, wrongInside = 0, dark = 0, darkOutsideLabel = 0;
  RECT outer = bounds, inner = bounds;
  // The strip that is not judged reaches `margin` pixels to both sides of each edge. With a left
  // edge at 10 and a margin of 2, the pixels at x = 8 to 11 are skipped. With margin 0 both
  // rectangles equal `bounds` and nothing is skipped.
  InflateRect(&outer, margin, margin);
  InflateRect(&inner, -margin, -margin);
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) {
      const std::uint32_t px = bmp.At(x, y);
      const POINT pt = {x, y};
      if (PtInRect(&outer, pt) && !PtInRect(&inner, pt)) continue;
      if (!PtInRect(&bounds, pt)) {
        if (px != kWhite) ++wrongOutside;
        continue;
      }
      const bool inLabel = PtInRect(&label, pt) != FALSE;
      // Dark pixels are counted first, so text outside the label is reported as such and not as a
      // wrong background. Inside the label other shades are allowed too, because smoothed text has
      // edge pixels that are neither dark nor yellow.
      if (parts::Dark(px)) {
        if (inLabel) ++dark;
        else ++darkOutsideLabel;
      } else if (px != kYellow && !inLabel) {
        ++wrongInside;
      }
    }
  c.Eq(wrongOutside, 0, what + ": pixels drawn outside the extent");
  c.Eq(wrongInside, 0, what + ": pixels not light yellow around the label");
  c.Eq(darkOutsideLabel, 0, what + ": dark pixels outside the label");
  // More than five dark pixels are enough: the check proves that some text was drawn without
  // depending on the font's exact shapes.
  c.That(dark > 5, what + ": the label's text (" + std::to_string(dark) + " dark pixels)");
}

// Places a rectangle given in twips, 1440 to the inch, in pixels from `origin`. The far edges are
// rounded from the sums, not from the width and height alone. At 96 DPI the label 45, 105, 315,
// 195 with its origin at (10, 10) becomes left 13, top 17, right 34 and bottom 30.
RECT Twips(const RECTL& origin, float l, float t, float w, float h) {
  const float ppt = static_cast<float>(parts::ScreenDpi()) / 1440.0f;
  return {origin.left + static_cast<LONG>(l * ppt + 0.5f), origin.top + static_cast<LONG>(t * ppt + 0.5f),
          origin.left + static_cast<LONG>((l + w) * ppt + 0.5f),
          origin.top + static_cast<LONG>((t + h) * ppt + 0.5f)};
}

void TestFace() {
  {
    check::Case c("face: placed new, the designed face with the label \"PIK\" at its place");
    Placed p(c);
    if (!p.ok) return;
    const SIZEL e = Extent(p.pik);
    // 1050 twips times 2540 / 1440 is 1852.08 and 465 twips gives 820.2, both rounded to the
    // nearest unit.
    c.Eq(e.cx, 1852l, "extent width, HIMETRIC (1050 twips)");
    c.Eq(e.cy, 820l, "extent height, HIMETRIC (465 twips)");
    parts::Bitmap bmp(120, 60);
    const RECTL b = ExtentAt(p.pik, 10, 10);
    c.Hr(DrawAt(p.pik, bmp, b), "Draw");
    CheckFace(c, bmp, RECT{b.left, b.top, b.right, b.bottom}, Twips(b, 45, 105, 315, 195), "designed");

    // The extent the control reports, given back, is no resize: the label
    // stays where it was designed.
    auto ole = As<IOleObject>(c, p.pik, "IOleObject");
    SIZEL same = e;
    c.Hr(ole->SetExtent(DVASPECT_CONTENT, &same), "SetExtent to the same extent");
    const SIZEL after = Extent(p.pik);
    c.That(after.cx == e.cx && after.cy == e.cy, "no resize for the same extent");

    // A real change: the control fits itself to its label, at the top left.
    SIZEL bigger = {5000, 2000};
    c.Hr(ole->SetExtent(DVASPECT_CONTENT, &bigger), "SetExtent to another extent");
    const SIZEL fitted = Extent(p.pik);
    c.Eq(fitted.cx, 556l, "fitted to the label's width (315 twips)");
    c.Eq(fitted.cy, 344l, "fitted to the label's height (195 twips)");
    SIZEL bad = {-1, 10};
    c.Eq(ole->SetExtent(DVASPECT_CONTENT, &bad), E_INVALIDARG, "a negative extent");
    c.Eq(ole->SetExtent(DVASPECT_ICON, &bigger), DV_E_DVASPECT, "another aspect");
  }
  {
    check::Case c(
        "face: after setting Caption, \"PIK: \" + caption at the top left, the control the label's size");
    Placed p(c);
    if (!p.ok) return;
    const SIZEL before = Extent(p.pik);
    UniqueBstr cap(L"Customers of the north");
    c.Hr(p.pik->put_Caption(cap.Get()), "put_Caption");
    const SIZEL e = Extent(p.pik);
    c.That(e.cx > before.cx, "wider than the designed face");
    parts::Bitmap bmp(400, 60);
    const RECTL b = ExtentAt(p.pik, 10, 10);
    c.Hr(DrawAt(p.pik, bmp, b), "Draw");
    const RECT bounds = {b.left, b.top, b.right, b.bottom};
    // The label is passed as the whole face, since it now fills the control. So only the pixels
    // outside and the presence of text are judged here; the background between the letters is not.
    CheckFace(c, bmp, bounds, bounds, "captioned");
    // The text runs from the left edge across the label.
    int left = bmp.width(), right = -1;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x)
        if (parts::Dark(bmp.At(x, y))) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    c.That(left - b.left <= 3, "text starts at the left edge");
    c.That(right - b.left >= (b.right - b.left) * 3 / 4, "text spans the label");

    // Drawn twice as large into a metafile and played back, the face fills
    // the larger rectangle the same way.
    const RECTL big = {10, 10, 10 + 2 * (b.right - b.left), 10 + 2 * (b.bottom - b.top)};
    HDC meta = nullptr;
    {
      // The screen's device context only serves as the reference for resolution while the metafile
      // is created, so it is released at the end of this block, before anything is drawn.
      win32::UniqueWindowDC ref(nullptr);
      meta = CreateEnhMetaFileW(ref.Get(), nullptr, nullptr, nullptr);
    }
    ComPtr<IViewObject> view;
    parts::As(p.pik, &view);
    c.Hr(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, meta, &big, nullptr, nullptr, 0),
         "Draw into a metafile");
    // Closing ends the recording and turns the device context into a metafile handle, which the
    // wrapper deletes. The header can be read and the metafile played only after this.
    win32::UniqueHandle<HENHMETAFILE, &DeleteEnhMetaFile> emf(CloseEnhMetaFile(meta));
    parts::Bitmap played(400, 100);
    ENHMETAHEADER header = {};
    GetEnhMetaFileHeader(emf.Get(), sizeof header, &header);
    // The bounds in the header include their last row and column, while a RECT ends one beyond
    // them, hence the added 1. Played into its own bounds, the picture keeps the coordinates at
    // which it was recorded and can be held against `big`.
    RECT frame = {header.rclBounds.left, header.rclBounds.top, header.rclBounds.right + 1,
                  header.rclBounds.bottom + 1};
    PlayEnhMetaFile(played.dc(), emf.Get(), &frame);
    const RECT bigBounds = {big.left, big.top, big.right, big.bottom};
    CheckFace(c, played, bigBounds, bigBounds, "metafile at twice the size", 2);

    // A device context in HIMETRIC, whose y axis points up, gets the face
    // upright in the same place.
    parts::Bitmap metric(400, 60);
    SetMapMode(metric.dc(), MM_HIMETRIC);
    // Ten pixels in HIMETRIC, 265 at 96 DPI. Because y grows upwards in this mode, the top is at
    // -265 and the bottom lies below it at -265 minus the height.
    const LONG x0 = MulDiv(10, 2540, parts::ScreenDpi());
    const RECTL inHimetric = {x0, -x0, x0 + e.cx, -x0 - e.cy};
    c.Hr(
        view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, metric.dc(), &inHimetric, nullptr, nullptr, 0),
        "Draw in HIMETRIC");
    // Back to pixel units before the bitmap is examined by pixel coordinates.
    SetMapMode(metric.dc(), MM_TEXT);
    CheckFace(c, metric, bounds, bounds, "HIMETRIC device context", 1);
  }
  {
    check::Case c(
        "face: nothing is drawn at run time, nor without a container; drawn once the ambient says design");
    Placed run(c, /*userMode=*/true);
    // No site is created for this one, so the mode passed in has no effect; it stands for a
    // control used without a container.
    Placed alone(c, true, /*sited=*/false);
    if (!run.ok || !alone.ok) return;
    for (auto* p : {&run, &alone}) {
      parts::Bitmap bmp(120, 60);
      c.Hr(DrawAt(p->pik, bmp, ExtentAt(p->pik, 10, 10)), "Draw");
      // Compared with a fresh bitmap of the same size, so a single changed pixel is enough to
      // fail.
      c.That(bmp.SameAs(parts::Bitmap(120, 60)), p == &run ? "untouched at run time" : "untouched without a site");
    }
    // Changing the site's field alone tells the control nothing. OnAmbientPropertyChange then has
    // to make it ask for the mode again.
    run.site->userMode = false;
    auto control = As<IOleControl>(c, run.pik, "IOleControl");
    c.Hr(control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), "OnAmbientPropertyChange");
    parts::Bitmap bmp(120, 60);
    const RECTL b = ExtentAt(run.pik, 10, 10);
    DrawAt(run.pik, bmp, b);
    CheckFace(c, bmp, RECT{b.left, b.top, b.right, b.bottom}, Twips(b, 45, 105, 315, 195), "after the switch");
  }
}

// ------------------------------------------------------ quick activation

void TestQuickActivate() {
  check::Case c("quick activation: sited, the mode from the flags, the notify sink advised, the status given");
  ComPtr<_PIK> p = NewPik(c);
  if (!p) return;
  ComPtr<IQuickActivate> qa;
  if (!c.Hr(parts::As(p, &qa), "QI IQuickActivate")) return;
  auto site = Adopt(new parts::Site());
  site->userMode = true;  // the flags decide, not the ambient dispatch
  auto sink = Adopt(new parts::NotifySink());
  // Both structures carry their size in the first field, and the control refuses a container
  // structure that is too short, as the call with `tiny` further down checks.
  QACONTAINER container = {};
  container.cbSize = sizeof container;
  container.pClientSite = site.Get();
  container.pPropertyNotifySink = sink.Get();
  container.dwAmbientFlags = 0;  // not QACONTAINER_USERMODE: design time
  QACONTROL control = {};
  control.cbSize = sizeof control;
  c.Hr(qa->QuickActivate(&container, &control), "QuickActivate");
  c.Eq(control.dwMiscStatus, kMiscStatus, "misc status");
  c.That(control.dwPropNotifyCookie != 0, "the notify sink advised");
  ComPtr<IPersistStreamInit> ps;
  parts::As(p, &ps);
  // QuickActivate takes the place of SetClientSite and Advise but does not initialise the control,
  // so InitNew still follows, in the same order as in Placed.
  c.Hr(ps->InitNew(), "InitNew");
  UniqueBstr t(L"quick");
  p->put_PikTitle(t.Get());
  c.That(sink->changed == std::vector<DISPID>{kPikTitle}, "notices reach the sink");
  SIZEL e = {};
  c.Hr(qa->GetContentExtent(&e), "GetContentExtent");
  c.Eq(e.cx, 1852l, "content extent");
  parts::Bitmap bmp(120, 60);
  const RECTL b = ExtentAt(p, 10, 10);
  DrawAt(p, bmp, b);
  CheckFace(c, bmp, RECT{b.left, b.top, b.right, b.bottom}, Twips(b, 45, 105, 315, 195),
            "design time from the flags");
  QACONTAINER tiny = {};
  tiny.cbSize = 8;
  c.Eq(qa->QuickActivate(&tiny, &control), E_INVALIDARG, "a structure too short");
  ComPtr<IOleObject> ole;
  parts::As(p, &ole);
  // Locals are released in reverse order, so `site` lets go of its reference before `p` does. The
  // control is detached first, while the test still holds both.
  ole->SetClientSite(nullptr);
}

// ------------------------------------------------------------- in place

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// TestInPlace and TestVerbs both call this. On the second call RegisterClassW fails because the
// class exists already, which is ignored, and the window is made from the first registration.
// WS_VISIBLE is needed because IsWindowVisible is false for a child whose parent is hidden.
HWND ContainerWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PikTestContainer";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"PikTestContainer", L"container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

// Handles what is waiting in the queue and returns without blocking, so the new window gets its
// pending messages before it is examined.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void TestInPlace() {
  HWND container = ContainerWindow();
  for (bool userMode : {false, true}) {
    check::Case c(userMode ? "in place at run time: no window shown"
                           : "in place at design time: the face in a window of its own");
    Placed p(c, userMode);
    if (!p.ok) continue;
    p.site->window = container;
    // 70 by 31 pixels is the designed face at 96 DPI: 1050 and 465 twips at 15 twips to the pixel.
    // The bitmap for the window's drawing further down has the same fixed size.
    p.site->pos = {20, 30, 20 + 70, 30 + 31};
    auto ole = As<IOleObject>(c, p.pik, "IOleObject");
    auto inPlace = As<IOleInPlaceObject>(c, p.pik, "IOleInPlaceObject");
    if (!ole || !inPlace) continue;
    RECT pos = p.site->pos;
    c.Hr(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, p.site.Get(), 0, container, &pos), "DoVerb in place");
    c.Eq(p.site->activations, 1, "the site was told");
    HWND face = nullptr;
    c.Hr(inPlace->GetWindow(&face), "GetWindow");
    // Even at run time the control has to create its window; the next check expects it to be
    // hidden in that mode, not absent.
    c.That(face && GetParent(face) == container, "a child of the container's window");
    c.Eq(IsWindowVisible(face) != FALSE, !userMode, "shown");
    Pump();
    if (!userMode && face) {
      RECT r;
      GetWindowRect(face, &r);
      // GetWindowRect gives screen coordinates, while the site's rectangle is in the client area
      // of the container. A RECT is converted as two points.
      MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&r), 2);
      c.That(EqualRect(&r, &p.site->pos) != FALSE, "placed where the site says");
      parts::Bitmap shot(70, 31);
      // Asks the window to draw its client area into the bitmap, so windows that happen to cover
      // it on the screen do not change the result.
      SendMessageW(face, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot.dc()), PRF_CLIENT);
      CheckFace(c, shot, RECT{0, 0, 70, 31}, Twips(RECTL{0, 0, 70, 31}, 45, 105, 315, 195), "window");

      // A caption makes the control wider: it asks the site for the room.
      UniqueBstr cap(L"Customers");
      p.pik->put_Caption(cap.Get());
      c.That(!p.site->posRequests.empty(), "asked for a new place");
      if (!p.site->posRequests.empty()) {
        // The control has only asked so far: its window gets the new size when the site answers
        // with SetObjectRects. The position must stay, so only the width may differ from the old
        // place.
        const RECT& want = p.site->posRequests.back();
        const SIZEL e = Extent(p.pik);
        c.Eq(want.left, 20l, "same left");
        c.Eq(want.right - want.left, parts::HimetricToPixels(e.cx), "the label's width");
        // The site agrees: no further resize, the window takes the place.
        c.Hr(inPlace->SetObjectRects(&want, &want), "SetObjectRects");
        const SIZEL again = Extent(p.pik);
        c.That(again.cx == e.cx && again.cy == e.cy, "no resize for the size it asked for");
        GetWindowRect(face, &r);
        c.Eq(r.right - r.left, want.right - want.left, "window width");
      }
      // Switched to run time, the window hides.
      p.site->userMode = true;
      // The window exists at this point, so this covers a change of mode while active, not only
      // the mode at activation.
      As<IOleControl>(c, p.pik, "IOleControl")->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
      c.That(!IsWindowVisible(face), "hidden at run time");
    }
    c.Hr(inPlace->InPlaceDeactivate(), "InPlaceDeactivate");
    c.That(!IsWindow(face), "the window is gone");
    c.Eq(p.site->deactivations, 1, "the site was told");
    // The window is destroyed by now, so GetWindow must report failure and not hand out the old
    // handle.
    c.Eq(inPlace->GetWindow(&face), E_FAIL, "no window when not active");
    c.Hr(ole->Close(OLECLOSE_NOSAVE), "Close");
    // Done after Close and before the container's window is destroyed, so no control is left
    // attached to the site or to its window.
    ole->SetClientSite(nullptr);
  }
  DestroyWindow(container);
}

// ----------------------------------------------------------------- verbs

constexpr DWORD kFrameWaitMs = 10000;
// Also bounds how long a verb without a frame is held up: once DoVerb has returned, the watcher
// leaves after at most the sleep it is in.
constexpr DWORD kPollMs = 20;

// Callback for EnumChildWindows, which also visits children of children, so the page is found
// however deeply the frame nests it. FALSE ends the search at the first match; TRUE goes on.
BOOL CALLBACK FindPageChild(HWND h, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  if (std::wstring(name) != L"PikPropertyPage") return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// A visible window of this process that holds the control's page: a
// property frame with PropPik in it.
BOOL CALLBACK FindOwnFrame(HWND h, LPARAM out) {
  // Only windows of this process count, so a property frame opened by another program, or by a
  // second run of this test, is left alone.
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(h)) return TRUE;
  bool page = false;
  EnumChildWindows(h, FindPageChild, reinterpret_cast<LPARAM>(&page));
  if (!page) return TRUE;
  *reinterpret_cast<HWND*>(out) = h;
  return FALSE;
}

// Runs `verb` while a watcher looks for a property frame with the page and
// cancels it, as a developer would; returns whether one opened (a frame of
// the control's own: the test's site shows none).
bool DoVerbWatched(check::Case& c, IOleObject* ole, LONG verb, IOleClientSite* site, HWND parent, RECT pos) {
  // Shared between the two threads, hence atomic. The watcher refers to them by reference, and
  // join makes sure that it has ended before they go out of scope.
  std::atomic<bool> done{false}, opened{false};
  // A modal frame keeps DoVerb from returning until someone closes it, so the watcher has to run
  // before the call and on a thread of its own.
  std::thread watcher([&] {
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps around. The limit of ten
    // seconds ends the watching, not the verb itself.
    while (!done && GetTickCount() - start < kFrameWaitMs) {
      HWND frame = nullptr;
      EnumWindows(FindOwnFrame, reinterpret_cast<LPARAM>(&frame));
      if (frame) {
        opened = true;
        // Posted, not sent, so the watcher does not wait for the thread that runs the frame. If
        // the frame is still there at the next poll, the click is simply posted again.
        PostMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
      }
      Sleep(kPollMs);
    }
  });
  // `pos` is this function's own copy, so the control gets a valid address whatever the caller
  // passed in.
  c.Hr(ole->DoVerb(verb, nullptr, site, 0, parent, &pos), "DoVerb " + std::to_string(verb));
  done = true;
  watcher.join();
  return opened;
}

void TestVerbs() {
  HWND container = ContainerWindow();
  // Each row is one container and one verb. `answer` matters only when the site is a control site.
  // `calls` and `activations` are checked only in those rows too, because the code below reads
  // both counters from the ControlSite.
  const struct {
    const char* name;
    bool controlSite;  // the site is an IOleControlSite
    HRESULT answer;    // what its ShowPropertyFrame says
    LONG verb;
    bool userMode;
    bool ownFrame;    // the control opens a frame of its own
    int calls;        // ShowPropertyFrame calls
    int activations;  // in place
  } cases[] = {
      {"the properties verb: the site shows its frame, the control none", true, S_OK, OLEIVERB_PROPERTIES, false,
       false, 1, 0},
      {"the properties verb at run time: the site's frame too", true, S_OK, OLEIVERB_PROPERTIES, true, false, 1,
       0},
      {"the properties verb: the site declines (E_NOTIMPL), the control's own frame opens", true, E_NOTIMPL,
       OLEIVERB_PROPERTIES, false, true, 1, 0},
      {"the properties verb: the site's frame fails, the control's own frame opens", true, E_FAIL,
       OLEIVERB_PROPERTIES, false, true, 1, 0},
      {"the properties verb: a site that is no control site, the control's own frame opens", false, S_OK,
       OLEIVERB_PROPERTIES, false, true, 0, 0},
      {"the primary verb at design time: the properties, through the site", true, S_OK, OLEIVERB_PRIMARY, false,
       false, 1, 0},
      {"the primary verb at design time: the control's own frame when the site declines", true, E_NOTIMPL,
       OLEIVERB_PRIMARY, false, true, 1, 0},
      {"the primary verb at run time: in place, no frame", true, S_OK, OLEIVERB_PRIMARY, true, false, 0, 1},
  };
  for (const auto& k : cases) {
    check::Case c(std::string("verbs: ") + k.name);
    ComPtr<parts::ControlSite> controlSite;
    ComPtr<parts::Site> plainSite;
    // Borrowed from whichever of the two pointers above is set, so it is valid for the rest of
    // this pass.
    IOleClientSite* site = nullptr;
    if (k.controlSite) {
      controlSite = Adopt(new parts::ControlSite());
      controlSite->frameAnswer = k.answer;
      controlSite->userMode = k.userMode;
      controlSite->window = container;
      controlSite->pos = {20, 30, 90, 61};
      site = controlSite.Get();
    } else {
      plainSite = Adopt(new parts::Site());
      plainSite->userMode = k.userMode;
      plainSite->window = container;
      plainSite->pos = {20, 30, 90, 61};
      site = plainSite.Get();
    }
    // Not built with Placed, which would make its own plain Site. The order is the same: the site
    // first, then InitNew.
    ComPtr<_PIK> pik = NewPik(c);
    auto ole = As<IOleObject>(c, pik, "IOleObject");
    auto init = As<IPersistStreamInit>(c, pik, "IPersistStreamInit");
    if (!ole || !init || !c.Hr(ole->SetClientSite(site), "SetClientSite") || !c.Hr(init->InitNew(), "InitNew"))
      continue;
    const bool opened = DoVerbWatched(c, ole.Get(), k.verb, site, container, RECT{20, 30, 90, 61});
    // Compared for equality, so a frame that opens although the site has shown its own fails just
    // as a missing one does.
    c.Eq(opened, k.ownFrame, "a frame of the control's own opened");
    if (controlSite) {
      c.Eq(controlSite->frameCalls, k.calls, "ShowPropertyFrame calls");
      c.Eq(controlSite->activations, k.activations, "in-place activations");
    }
    // Searched once more after the verb has returned: a frame that stayed open would also be found
    // by the watcher in the next case and spoil its result.
    HWND frame = nullptr;
    EnumWindows(FindOwnFrame, reinterpret_cast<LPARAM>(&frame));
    c.That(!frame, "no frame left open");
    // In the run-time case the control is still active in place here, as no test step deactivated
    // it; Close has to end that before the site is taken away.
    c.Hr(ole->Close(OLECLOSE_NOSAVE), "Close");
    ole->SetClientSite(nullptr);
  }
  DestroyWindow(container);

  check::Case c("verbs: EnumVerbs lists the registered properties verb with its menu flags and attributes");
  Placed p(c);
  if (!p.ok) return;
  auto ole = As<IOleObject>(c, p.pik, "IOleObject");
  ComPtr<IEnumOLEVERB> verbs;
  if (!ole || !c.Hr(ole->EnumVerbs(verbs.Out()), "EnumVerbs") || !verbs) return;
  struct Verb {
    LONG number;
    std::wstring name;
    DWORD menuFlags, attributes;
  };
  std::vector<Verb> listed;
  OLEVERB v = {};
  ULONG fetched = 0;
  while (verbs->Next(1, &v, &fetched) == S_OK && fetched == 1) {
    // The name comes from the task allocator and belongs to the caller. The wrapper frees it at
    // the end of each pass, after the text has been copied into `listed`. A verb without a name is
    // kept as an empty text.
    const win32::UniqueTaskMemory<OLECHAR> name(v.lpszVerbName);
    listed.push_back({v.lVerb, name.Get() ? name.Get() : L"", v.fuFlags, v.grfAttribs});
  }
  c.Eq(listed.size(), size_t{1}, "one verb");
  if (listed.size() == 1) {
    // Verb 0 is the primary verb, so the entry in the container's menu is the one that TestVerbs
    // runs as OLEIVERB_PRIMARY above. MF_STRING and MF_ENABLED are both 0, so the menu flags
    // expected are 0.
    const Verb want = {0, L"&Properties...", MF_STRING | MF_ENABLED, OLEVERBATTRIB_ONCONTAINERMENU};
    c.Eq(listed[0].number, want.number, "verb number");
    c.Eq(listed[0].name, want.name, "verb name");
    c.Eq(listed[0].menuFlags, want.menuFlags, "menu flags");
    c.Eq(listed[0].attributes, want.attributes, "attributes");
  }
  ole->SetClientSite(nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  (void)argc, (void)argv;
  // Puts this thread in a single-threaded apartment with OLE set up, which the control, the
  // storages and the windows in these tests need. Every COM pointer is local to a test function,
  // so all of them are released before OleUninitialize.
  OleInitialize(nullptr);
  TestWhatContainersAsk();
  TestRoundTrips();
  TestBags();
  TestBadStreams();
  TestDirtyAndNotices();
  TestFace();
  TestQuickActivate();
  TestInPlace();
  TestVerbs();
  OleUninitialize();
  // The exit code is the number of failures, so 0 means that every check passed.
  return check::Failures();
}
