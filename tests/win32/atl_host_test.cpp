// PIK in the platform's own ActiveX container (atl.dll): an "AtlAxWin"
// window named by the ProgID, and AtlAxCreateControl, with and without a
// stream to load from. The container offers no ambient properties, so the
// control runs as at run time: sited and active in place, nothing shown or
// drawn, and a pick cycle with rows runs from it.
//
//   atl_host_test <dsn>     (the ODBC data source with the customers table)
#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "container_parts.h"
#include "msgbox.h"
#include "pik_h.h"

namespace {

using parts::ComPtr;
using parts::UniqueBstr;
using parts::UniqueVariant;

using AxWinInit = BOOL(WINAPI*)();
using AxCreateControl = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**);
using AxGetControl = HRESULT(WINAPI*)(HWND, IUnknown**);

// Filled in by wmain, which returns early if one of them is missing, so the tests call them
// without a check.
AxWinInit g_init = nullptr;
AxCreateControl g_create = nullptr;
AxGetControl g_getControl = nullptr;
std::wstring g_dsn;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The window class registered here also serves the child window of the AtlAxCreateControl way, so
// this must run before that way is used.
HWND Frame() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PikAtlFrame";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"PikAtlFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

// Handles the messages already queued and returns; it does not wait for new ones.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The ways of hosting: each gives the window that hosts the control.
struct Way {
  const char* name;
  // `from` is null for a new control. The window returned belongs to the caller, which destroys
  // it.
  std::function<HWND(check::Case&, HWND frame, IStream* from)> host;
};

// The order matters: TestHosted takes index 1 for loading from a stream, and TestPickWhileHosted
// takes index 0.
std::vector<Way> Ways() {
  return {
      {"an AtlAxWin window named by the ProgID",
       [](check::Case& c, HWND frame, IStream*) {
         // AtlAxWin reads its window text as the name of the control to create, so the ProgID is
         // passed as the title. This way has no use for the stream and leaves its parameter
         // unnamed.
         HWND h = CreateWindowExW(0, L"AtlAxWin", L"prjjPIK.PIK", WS_CHILD | WS_VISIBLE, 10, 10, 120, 40, frame,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
         c.That(h != nullptr, "AtlAxWin window created");
         return h;
       }},
      {"AtlAxCreateControl",
       [](check::Case& c, HWND frame, IStream* from) {
         HWND h = CreateWindowExW(0, L"PikAtlFrame", L"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 40, frame, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
         ComPtr<IUnknown> container;
         // The container attaches itself to the existing window h. A failure is recorded and h
         // still returned, so Hosted decides whether a control is there.
         c.Hr(g_create(L"prjjPIK.PIK", h, from, container.Out()), "AtlAxCreateControl");
         return h;
       }},
  };
}

// Goes from the host window to its control and asks that for the PIK interface. The result is
// empty if a step fails, and callers test it before going on.
ComPtr<_PIK> Hosted(check::Case& c, HWND h) {
  ComPtr<IUnknown> unk;
  ComPtr<_PIK> p;
  if (h && c.Hr(g_getControl(h, unk.Out()), "AtlAxGetControl") && unk)
    c.Hr(parts::As(unk, &p), "the control is PIK");
  return p;
}

void TestHosted(HWND frame) {
  for (const Way& w : Ways()) {
    check::Case c(std::string("ATL container, ") + w.name + ": created, sited, active in place, invisible");
    HWND h = w.host(c, frame, nullptr);
    Pump();
    ComPtr<_PIK> p = Hosted(c, h);
    if (!p) {
      if (h) DestroyWindow(h);
      continue;
    }
    ComPtr<IOleObject> ole;
    ComPtr<IOleInPlaceObject> inPlace;
    parts::As(p, &ole);
    parts::As(p, &inPlace);
    ComPtr<IOleClientSite> site;
    // The container hands its site to the control while creating it, so getting one back shows
    // that this took place.
    if (ole) ole->GetClientSite(site.Out());
    c.That(static_cast<bool>(site), "sited");
    // The handle is kept past the control's life, for the check at the end that its window has
    // gone.
    HWND face = nullptr;
    c.Hr(inPlace->GetWindow(&face), "active in place with a window");
    c.That(face && GetParent(face) == h, "the window is the host's child");
    c.That(face && !IsWindowVisible(face), "no window shown at run time");
    // The container gave its size: the control fitted itself to its label.
    SIZEL e = {};
    ole->GetExtent(DVASPECT_CONTENT, &e);
    // Extents are in HIMETRIC, hundredths of a millimetre. At 96 dpi, 556 is 556 * 96 / 2540,
    // about 21 pixels, while the host is 120 wide, so this cannot be the host's width.
    c.Eq(e.cx, 556l, "fitted to the label's width");
    parts::Bitmap bmp(60, 30);
    ComPtr<IViewObject> view;
    parts::As(p, &view);
    RECTL b = {0, 0, 60, 30};
    c.Hr(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, bmp.dc(), &b, nullptr, nullptr, 0), "Draw");
    // The comparison is with a fresh bitmap of the same size, so a single changed pixel would
    // show.
    c.That(bmp.SameAs(parts::Bitmap(60, 30)), "nothing drawn at run time");
    UniqueBstr t(L"hosted");
    c.Hr(p->put_PikTitle(t.Get()), "a property through the hosted control");
    // The test's references are released before the window is destroyed, so that they do not keep
    // the control alive once the container lets go of it.
    p.Reset();
    ole.Reset();
    inPlace.Reset();
    view.Reset();
    site.Reset();
    DestroyWindow(h);
    Pump();
    c.That(!IsWindow(face), "the control's window went with the host");
  }
  {
    check::Case c("ATL container, AtlAxCreateControl loads the control from a stream");
    // A stream saved by a control of our own.
    CLSID clsid;
    ComPtr<_PIK> source;
    CLSIDFromProgID(L"prjjPIK.PIK", &clsid);
    if (!c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, parts::IidOf(source), source.OutVoid()),
              "create PIK"))
      return;
    ComPtr<IPersistStreamInit> ps;
    parts::As(source, &ps);
    // IPersistStreamInit asks for InitNew or Load once before the object is used, so this comes
    // before the properties are set.
    ps->InitNew();
    UniqueBstr title(L"From the stream"), caption(L"Saved");
    source->put_PikTitle(title.Get());
    source->put_Caption(caption.Get());
    source->put_PikWidth(9500);
    ComPtr<IStream> s;
    // TRUE lets the stream free its memory when it is released.
    CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
    c.Hr(ps->Save(s.Get(), TRUE), "Save");
    LARGE_INTEGER zero = {};
    // Save leaves the position behind the last byte written; without the seek, the control would
    // start to load from the end and find no data.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    HWND h = Ways()[1].host(c, frame, s.Get());
    ComPtr<_PIK> p = Hosted(c, h);
    if (p) {
      UniqueBstr got, cap;
      p->get_PikTitle(got.Out());
      p->get_Caption(cap.Out());
      short width = 0;
      p->get_PikWidth(&width);
      c.Eq(std::wstring(got.View()), std::wstring(L"From the stream"), "PikTitle");
      c.Eq(std::wstring(cap.View()), std::wstring(L"Saved"), "Caption");
      c.Eq(width, static_cast<short>(9500), "PikWidth");
    }
    p.Reset();
    DestroyWindow(h);
  }
}

// ---------------------------------------------------------- a pick cycle

HRESULT DispCall(IDispatch* d, const wchar_t* name, WORD kind, VARIANT* arg) {
  DISPID id;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // A property put has to name its value DISPID_PROPERTYPUT, while a method's argument stays
  // unnamed. A null arg makes a call without arguments, and whatever the member returns is
  // dropped.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp = {arg, kind == DISPATCH_PROPERTYPUT ? &put : nullptr, arg ? 1u : 0u,
                   kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return d->Invoke(id, IID_NULL, 0, kind, &dp, nullptr, nullptr, nullptr);
}

void TestPickWhileHosted(HWND frame) {
  check::Case c("ATL container: a pick cycle with rows from the hosted control");
  HWND h = Ways()[0].host(c, frame, nullptr);
  ComPtr<_PIK> p = Hosted(c, h);
  if (!p) return;
  CLSID clsid;
  ComPtr<IDispatch> conn;
  if (!c.Hr(CLSIDFromProgID(L"ADODB.Connection", &clsid), "ADODB.Connection") ||
      !c.Hr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, parts::IidOf(conn), conn.OutVoid()),
            "create the connection"))
    return;
  UniqueVariant cs = parts::Text(L"Data Source=" + g_dsn);
  c.Hr(DispCall(conn.Get(), L"ConnectionString", DISPATCH_PROPERTYPUT, cs.Get()), "ConnectionString");
  // Open gets the same text as the property, as its first argument.
  c.Hr(DispCall(conn.Get(), L"Open", DISPATCH_METHOD, cs.Get()), "Open");
  c.Hr(p->ActiveConnection(reinterpret_cast<_Connection*>(conn.Get())), "ActiveConnection");
  UniqueBstr sql(L"SELECT code, name, city FROM customers ORDER BY code"), title(L"Hosted pick");
  p->put_PikSQL(sql.Get());
  p->put_PikTitle(title.Get());
  const wchar_t* headers[] = {L"Code", L"Name", L"City"};
  for (short i = 0; i < 3; ++i) {
    UniqueBstr text(headers[i]);
    // The index and width go in by pointer, so they are copied into locals and the loop counter
    // stays out of the callee's reach.
    short col = i, width = 1200;
    p->AddHeader(&col, text.InOut(), &width);
  }

  // The user: selects the third row and presses Enter.
  std::atomic<bool> done{false};
  // Plain variables are enough here: the user thread writes them, and this thread reads them after
  // the join. `done` is atomic because both threads use it while running.
  std::vector<std::wstring> boxes;
  int dialogs = 0;
  // ShowPik does not return until the dialog has closed, so a second thread has to play the user.
  // It finds the dialog by window class and by the title set above.
  std::thread user([&] {
    const DWORD start = GetTickCount();
    HWND handled = nullptr;
    // The unsigned difference stays right when the tick count wraps, so the limit of 60 seconds
    // holds then too.
    while (!done && GetTickCount() - start < 60000) {
      msgbox::Box box;
      if (msgbox::Find(box)) {
        // The text is kept for the check after the join, and the box is dismissed so that ShowPik
        // can go on.
        boxes.push_back(box.text);
        msgbox::Dismiss(box);
        Sleep(100);
        continue;
      }
      HWND d = FindWindowW(L"PikFormWindow", L"Hosted pick");
      // `handled` keeps one dialog from being counted and driven again while it closes. A second
      // dialog would have another handle, raise the count to 2 and fail the check below.
      if (d && d != handled && IsWindowVisible(d) && IsWindowEnabled(d)) {
        handled = d;
        ++dialogs;
        Sleep(50);
        HWND list = FindWindowExW(d, nullptr, WC_LISTVIEWW, nullptr);
        LVITEMW item = {};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        // Index 2 is the third row. The message is sent, so the row is selected before Enter
        // arrives, and `item` stays valid while it is read. The key is posted, so this thread does
        // not wait for what Enter sets off.
        SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
        PostMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
      }
      Sleep(15);
    }
    // Let nothing hang.
    if (HWND d = FindWindowW(L"PikFormWindow", L"Hosted pick")) PostMessageW(d, WM_CLOSE, 0, 0);
  });
  VARIANT_BOOL picked = VARIANT_FALSE;
  c.Hr(p->ShowPik(&picked), "ShowPik");
  // This has to come before the join, or the thread could go on looking until its time limit.
  done = true;
  user.join();
  c.Eq(picked, VARIANT_TRUE, "ShowPik");
  c.Eq(dialogs, 1, "the dialog was shown");
  c.Eq(boxes.size(), 0u,
       "no message box" + (boxes.empty() ? std::string() : " (" + check::Narrow(boxes[0]) + ")"));
  for (short col = 0; col < 3; ++col) {
    // The row at index 2 in the order of the query, one text for each column.
    const wchar_t* want[] = {L"C3", L"Gamma Ray", L"Rome"};
    UniqueBstr t;
    short i = col;
    p->SelectedText(&i, t.Out());
    c.Eq(std::wstring(t.View()), std::wstring(want[col]), "SelectedText(" + std::to_string(col) + ")");
  }
  p.Reset();
  DestroyWindow(h);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  g_dsn = argv[1];
  // In-place activation needs OLE and not just COM, on a single-threaded apartment, so this comes
  // before any control is created.
  OleInitialize(nullptr);
  HMODULE atl = LoadLibraryW(L"atl.dll");
  {
    check::Case c("the platform's ActiveX container library");
    c.That(atl != nullptr, "atl.dll loads");
    if (atl) {
      g_init = reinterpret_cast<AxWinInit>(GetProcAddress(atl, "AtlAxWinInit"));
      g_create = reinterpret_cast<AxCreateControl>(GetProcAddress(atl, "AtlAxCreateControl"));
      g_getControl = reinterpret_cast<AxGetControl>(GetProcAddress(atl, "AtlAxGetControl"));
    }
    c.That(g_init && g_create && g_getControl, "its entry points");
    // This registers the AtlAxWin window class; without it the first way of hosting could not
    // create its window.
    if (g_init) c.That(g_init() != FALSE, "AtlAxWinInit");
  }
  // Going on would call through a null pointer; the checks above have already recorded what is
  // missing.
  if (!g_init || !g_create || !g_getControl) return check::Failures();
  HWND frame = Frame();
  TestHosted(frame);
  TestPickWhileHosted(frame);
  DestroyWindow(frame);
  OleUninitialize();
  return check::Failures();
}
