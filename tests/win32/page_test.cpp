// PropPik in a real property frame: OleCreatePropertyFrame on created
// controls runs on the test's main thread while a watcher thread plays the
// developer through window messages (finds the frame and the page, reads
// the boxes and the layout, types, presses Apply, OK or Cancel, answers the
// message box). The values are read back from the controls once the frame
// is closed. A last case drives the page object without a frame, with a
// page site of the test's own, for what Wine's frame does not ask: the
// status the page reports, Apply's HRESULT and error info, the keyboard.
//
//   page_test [--dpi <pixels per inch>] [<ready file> <done file>]
//
// With --dpi the test first checks that the screen has that setting, so
// that a run at another setting shows the layout follows it.
// With the two files, the first frame waits (up to a bound) after writing
// the ready file until the done file exists, so that a screenshot can be
// taken of it.
#include <windows.h>
#include <commctrl.h>
#include <oaidl.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>
#include <prsht.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "pik_h.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/unique_bstr.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/unique_window_dc.h"

namespace {

using win32::ComPtr;
using win32::UniqueBstr;

// The page's controls as designed: child ids are 100 + the index in this
// list; twips.
struct Designed {
  const wchar_t* cls;
  const wchar_t* caption;  // labels
  int left, top, width, height;
};
const Designed kControls[] = {
    {L"Static", L"PIK Title:", 120, 225, 705, 195},   {L"Edit", nullptr, 1080, 150, 4605, 285},
    {L"Static", L"PIK SQL:", 120, 480, 720, 165},     {L"Edit", nullptr, 1080, 480, 4605, 525},
    {L"Static", L"PIK Heigth:", 120, 1080, 870, 195}, {L"Edit", nullptr, 1080, 1080, 1125, 285},
    {L"Static", L"PIK Width:", 120, 1440, 825, 195},  {L"Edit", nullptr, 1080, 1440, 1140, 285},
};
constexpr int kFirstId = 100;
constexpr int kTitleBox = kFirstId + 1, kSqlBox = kFirstId + 3, kHeightBox = kFirstId + 5,
              kWidthBox = kFirstId + 7;
constexpr int kBoxLeftTwips = 1080;
constexpr int kPageWidthTwips = 5925, kPageHeightTwips = 2070;
// The property sheet's Apply button.
constexpr int kApplyButton = 0x3021;
constexpr DWORD kWaitMs = 10000;
constexpr DWORD kShotWaitMs = 30000;
constexpr DWORD kPollMs = 20;

DWORD g_frameThread = 0;  // the thread that runs the frames
const wchar_t* g_ready = nullptr;
const wchar_t* g_done = nullptr;

double TwipsPerPixel(int index) {
  win32::UniqueWindowDC screen(nullptr);
  int dpi = GetDeviceCaps(screen.Get(), index);
  return 1440.0 / (dpi > 0 ? dpi : 96);
}
int PixelsX(int twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel(LOGPIXELSX))); }
int PixelsY(int twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel(LOGPIXELSY))); }

std::wstring TextOf(HWND h) {
  int n = static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = static_cast<int>(SendMessageW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data())));
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[64] = {};
  GetClassNameW(h, buf, 64);
  return buf;
}

template <class Cond>
bool WaitUntil(Cond cond, DWORD ms = kWaitMs) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (cond()) return true;
    Sleep(kPollMs);
  }
  return cond();
}

// ------------------------------------------------------------ the frame

struct Found {
  HWND frame = nullptr;
  HWND page = nullptr;
};

BOOL CALLBACK FindPageChild(HWND h, LPARAM lp) {
  if (ClassOf(h) == L"PikPropertyPage") {
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindFrame(HWND h, LPARAM lp) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != GetCurrentProcessId() || !IsWindowVisible(h)) return TRUE;
  HWND page = nullptr;
  EnumChildWindows(h, FindPageChild, reinterpret_cast<LPARAM>(&page));
  if (!page) return TRUE;
  auto* f = reinterpret_cast<Found*>(lp);
  f->frame = h;
  f->page = page;
  return FALSE;
}

// A message box of this process other than the frame: a dialog with the
// message text control.
HWND FindMessageBox(HWND frame) {
  HWND h = nullptr;
  while ((h = FindWindowExW(nullptr, h, L"#32770", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (h != frame && pid == GetCurrentProcessId() && IsWindowVisible(h) && GetDlgItem(h, 0xFFFF)) return h;
  }
  return nullptr;
}

// What the watcher thread sees and does, as the developer would.
class Developer {
 public:
  Developer(check::Case& c, Found f) : c_(c), f_(f) {}

  HWND Box(int id) const { return GetDlgItem(f_.page, id); }
  std::wstring BoxText(int id) const { return TextOf(Box(id)); }
  HWND ApplyButton() const { return GetDlgItem(f_.frame, kApplyButton); }
  bool ApplyEnabled() const { return IsWindowEnabled(ApplyButton()) != FALSE; }

  // Selects the box's text and types over it, key by key.
  void Type(int id, const std::wstring& text) {
    HWND box = Box(id);
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, WM_CHAR, VK_BACK, 0);
    for (wchar_t ch : text) SendMessageW(box, WM_CHAR, ch, 0);
  }
  // Posted: a button that opens a message box must not hold this thread.
  void Press(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
  // Apply, waiting until the sheet has taken it (its button greys).
  void PressApply() {
    c_.That(ApplyEnabled(), "Apply is enabled before it is pressed");
    Press(ApplyButton());
    c_.That(WaitUntil([&] { return !ApplyEnabled(); }), "Apply greys after applying");
  }
  void PressOk() { Press(GetDlgItem(f_.frame, IDOK)); }
  void PressCancel() { Press(GetDlgItem(f_.frame, IDCANCEL)); }
  HWND WaitForMessageBox() {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindMessageBox(f_.frame)) != nullptr; });
    return box;
  }
  // A real key stroke through the system's input queue, Shift held when
  // asked.
  void Key(WORD vk, bool shift = false) {
    INPUT in[4] = {};
    UINT n = 0;
    auto add = [&](WORD key, DWORD flags) {
      in[n].type = INPUT_KEYBOARD;
      in[n].ki.wVk = key;
      in[n++].ki.dwFlags = flags;
    };
    if (shift) add(VK_SHIFT, 0);
    add(vk, 0);
    add(vk, KEYEVENTF_KEYUP);
    if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
    SendInput(n, in, sizeof(INPUT));
  }
  // Tab or Shift+Tab, once the focus has moved (or a bound has passed).
  void Tab(bool shift = false) {
    HWND before = Focus();
    Key(VK_TAB, shift);
    WaitUntil([&] { return Focus() != before; });
  }
  HWND Focus() const {
    GUITHREADINFO gi = {sizeof gi};
    GetGUIThreadInfo(g_frameThread, &gi);
    return gi.hwndFocus;
  }
  const Found& Frame() const { return f_; }
  check::Case& Check() { return c_; }

 private:
  check::Case& c_;
  Found f_;
};

// Opens the property frame for `objects` with the pages the first one
// names, and lets `play` act on it from
// another thread; returns once the frame is closed. The watcher closes a
// frame that is still open when `play` is done.
void RunFrame(check::Case& c, const std::vector<IUnknown*>& objects, const std::function<void(Developer&)>& play) {
  std::thread watcher([&] {
    Found f;
    if (!WaitUntil([&] {
          EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&f));
          return f.frame != nullptr;
        })) {
      c.That(false, "no property frame with the PIK page appeared");
      return;
    }
    Developer dev(c, f);
    play(dev);
    if (!WaitUntil([&] { return !IsWindow(f.frame); }, kWaitMs / 4)) {
      dev.PressCancel();
      c.That(WaitUntil([&] { return !IsWindow(f.frame); }), "the frame closes");
    }
  });
  // The pages as a designer finds them: those the first control names.
  std::vector<CLSID> pages;
  ComPtr<ISpecifyPropertyPages> specify;
  CAUUID named = {0, nullptr};
  if (c.Hr(objects.front()->QueryInterface(IID_ISpecifyPropertyPages, specify.OutVoid()),
           "ISpecifyPropertyPages") &&
      c.Hr(specify->GetPages(&named), "GetPages")) {
    pages.assign(named.pElems, named.pElems + named.cElems);
    CoTaskMemFree(named.pElems);
  }
  c.That(pages.size() == 1 && pages[0] == CLSID_PropPik, "the control names PropPik as its one page");
  if (pages.empty()) pages.push_back(CLSID_PropPik);
  std::vector<IUnknown*> objs = objects;
  HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"PIK test", static_cast<ULONG>(objs.size()), objs.data(),
                                      static_cast<ULONG>(pages.size()), pages.data(), 0, 0, nullptr);
  watcher.join();
  c.Hr(hr, "OleCreatePropertyFrame");
}

// ---------------------------------------------------------- the controls

ComPtr<_PIK> NewPik(check::Case& c) {
  ComPtr<_PIK> p;
  c.Hr(CoCreateInstance(CLSID_PIK, nullptr, CLSCTX_INPROC_SERVER, IID__PIK, p.OutVoid()), "create PIK");
  return p;
}

struct Values {
  std::wstring title, sql;
  short height = 0, width = 0;
};

Values Read(_PIK* p) {
  Values v;
  UniqueBstr t, s;
  p->get_PikTitle(t.Out());
  p->get_PikSQL(s.Out());
  v.title = std::wstring(t.View());
  v.sql = std::wstring(s.View());
  p->get_PikHeight(&v.height);
  p->get_PikWidth(&v.width);
  return v;
}

void Set(_PIK* p, const Values& v) {
  UniqueBstr t(v.title), s(v.sql);
  p->put_PikTitle(t.Get());
  p->put_PikSQL(s.Get());
  p->put_PikHeight(v.height);
  p->put_PikWidth(v.width);
}

void Same(check::Case& c, const Values& got, const Values& want, const std::string& what) {
  c.Eq(got.title, want.title, what + ": PikTitle");
  c.Eq(got.sql, want.sql, what + ": PikSQL");
  c.Eq(got.height, want.height, what + ": PikHeight");
  c.Eq(got.width, want.width, what + ": PikWidth");
}

// ----------------------------------------------------------------- cases

void CheckLayout(Developer& dev) {
  check::Case& c = dev.Check();
  const Found& f = dev.Frame();
  HWND tab = reinterpret_cast<HWND>(SendMessageW(f.frame, PSM_GETTABCONTROL, 0, 0));
  wchar_t caption[64] = {};
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = caption;
  item.cchTextMax = 64;
  c.That(tab && SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)), "the frame's tab");
  c.Eq(std::wstring(caption), std::wstring(L"PIK Properties"), "tab caption");
  c.That(IsWindowVisible(f.page) != FALSE, "the page is shown");

  for (int i = 0; i < 8; ++i) {
    const Designed& d = kControls[i];
    HWND h = GetDlgItem(f.page, kFirstId + i);
    const std::string at = " of control " + std::to_string(i);
    if (!c.That(h != nullptr, "control" + at)) continue;
    c.Eq(ClassOf(h), std::wstring(d.cls), "kind" + at);
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, f.page, reinterpret_cast<POINT*>(&r), 2);
    c.Eq(r.left, PixelsX(d.left), "left" + at);
    c.Eq(r.top, PixelsY(d.top), "top" + at);
    if (d.caption) {
      // A label sizes itself to its caption and stays clear of the boxes.
      c.Eq(TextOf(h), std::wstring(d.caption), "caption" + at);
      c.That(r.right > r.left && r.bottom > r.top, "label has a size" + at);
      c.That(r.right <= PixelsX(kBoxLeftTwips), "label ends before the boxes" + at);
      c.That((GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) == 0, "label takes no focus" + at);
    } else {
      c.Eq(r.right - r.left, PixelsX(d.width), "width" + at);
      c.Eq(r.bottom - r.top, PixelsY(d.height), "height" + at);
      c.That((GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) != 0, "box takes the focus" + at);
    }
  }
  c.That((GetWindowLongW(dev.Box(kSqlBox), GWL_STYLE) & ES_MULTILINE) != 0, "the query box has several lines");
  c.That((GetWindowLongW(dev.Box(kTitleBox), GWL_STYLE) & ES_MULTILINE) == 0, "the title box has one");
  // Focus order: query, height, width, title, and round again.
  const int order[] = {kSqlBox, kHeightBox, kWidthBox, kTitleBox, kSqlBox};
  for (int k = 0; k + 1 < 5; ++k)
    c.Eq(GetNextDlgTabItem(f.page, dev.Box(order[k]), FALSE), dev.Box(order[k + 1]),
         "tab after box " + std::to_string(order[k]));
}

// The page shows the control's values, edits the width, and Apply writes
// all four through the control's own setters (the width clamped); the
// query's line breaks come back unchanged.
void TestEditAndApply() {
  check::Case c("frame: the PIK Properties page shows the control, Apply writes the typed width clamped");
  ComPtr<_PIK> pik = NewPik(c);
  if (!pik) return;
  const Values start{L"Pick a customer", L"SELECT code, name\r\nFROM customers", 6000, 8000};
  Set(pik.Get(), start);
  RunFrame(c, {pik.Get()}, [&](Developer& dev) {
    CheckLayout(dev);
    c.Eq(dev.BoxText(kWidthBox), std::wstring(L"8000"), "width box");
    c.Eq(dev.BoxText(kHeightBox), std::wstring(L"6000"), "height box");
    c.Eq(dev.BoxText(kSqlBox), start.sql, "query box");
    c.Eq(dev.BoxText(kTitleBox), start.title, "title box");
    // Filling the boxes raised their Change events: the frame may apply.
    c.That(WaitUntil([&] { return dev.ApplyEnabled(); }), "Apply enabled once the page is filled");
    if (g_ready) {
      // Held for the screenshot.
      CloseHandle(CreateFileW(g_ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      c.That(WaitUntil([] { return GetFileAttributesW(g_done) != INVALID_FILE_ATTRIBUTES; }, kShotWaitMs),
             "the screenshot was taken");
    }
    dev.Type(kWidthBox, L"12345");
    c.Eq(dev.BoxText(kWidthBox), std::wstring(L"12345"), "typed width");
    dev.PressApply();
    dev.PressCancel();  // what was applied stays
  });
  Values want = start;
  want.width = 10000;  // the control's largest width
  Same(c, Read(pik.Get()), want, "after Apply");
}

// Several controls selected: the page shows and writes the first only; OK
// applies too.
void TestSeveralSelected() {
  check::Case c("frame: with two controls selected only the first is read and written, OK applies");
  ComPtr<_PIK> first = NewPik(c), second = NewPik(c);
  if (!first || !second) return;
  const Values a{L"first", L"SELECT 1", 5500, 8000}, b{L"second", L"SELECT 2", 7500, 9000};
  Set(first.Get(), a);
  Set(second.Get(), b);
  RunFrame(c, {first.Get(), second.Get()}, [&](Developer& dev) {
    c.Eq(dev.BoxText(kWidthBox), std::wstring(L"8000"), "width box shows the first control");
    c.Eq(dev.BoxText(kTitleBox), a.title, "title box shows the first control");
    dev.Type(kWidthBox, L"7500");
    dev.Type(kTitleBox, L"edited");
    dev.PressOk();
  });
  Values want = a;
  want.width = 7500;
  want.title = L"edited";
  Same(c, Read(first.Get()), want, "first control");
  Same(c, Read(second.Get()), b, "second control");
}

// A height that is no number: the developer sees the error, the width
// before it is written, the query and the title after it are not, and the
// page keeps its changes to apply.
void TestInvalidHeight() {
  check::Case c("frame: an invalid height shows the error and stops the writes after the width");
  ComPtr<_PIK> pik = NewPik(c);
  if (!pik) return;
  const Values start = Read(pik.Get());  // a new control
  RunFrame(c, {pik.Get()}, [&](Developer& dev) {
    c.Eq(dev.BoxText(kWidthBox), std::to_wstring(start.width), "a new control's width");
    dev.Type(kWidthBox, L"9500");
    dev.Type(kHeightBox, L"abc");
    dev.Type(kSqlBox, L"SELECT new");
    dev.Type(kTitleBox, L"new title");
    dev.Press(dev.ApplyButton());
    HWND box = dev.WaitForMessageBox();
    if (c.That(box != nullptr, "a message box")) {
      c.Eq(TextOf(GetDlgItem(box, 0xFFFF)), std::wstring(L"Type mismatch"), "message");
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      c.That(WaitUntil([&] { return !IsWindow(box); }), "the message box closes");
    }
    c.That(WaitUntil([&] { return dev.ApplyEnabled(); }), "Apply stays enabled");
    dev.PressCancel();
  });
  Values want = start;
  want.width = 9500;
  Same(c, Read(pik.Get()), want, "after the failed Apply");
}

// The keyboard in the frame: Tab and Shift+Tab go through the page's boxes
// in their order and on through the frame's own controls and back; Enter in
// the query box is a new line that keeps the text; Esc there cancels.
void TestKeyboard() {
  check::Case c("frame: Tab and Shift+Tab through the boxes and the frame, Enter in the query box, Esc");
  ComPtr<_PIK> pik = NewPik(c);
  if (!pik) return;
  const Values start{L"Pick", L"SELECT code\r\nFROM t", 6000, 8000};
  Set(pik.Get(), start);
  RunFrame(c, {pik.Get()}, [&](Developer& dev) {
    const Found& f = dev.Frame();
    auto name = [&](HWND h) {
      for (int id : {kSqlBox, kHeightBox, kWidthBox, kTitleBox})
        if (h == dev.Box(id)) return "box " + std::to_string(id);
      if (h && IsChild(f.frame, h)) return std::string("a frame control");
      return std::string("elsewhere");
    };
    // Key strokes go to the active window: wait until the frame is it.
    c.That(WaitUntil([&] { return GetForegroundWindow() == f.frame; }), "the frame is the active window");
    if (!c.That(WaitUntil([&] { return dev.Focus() == dev.Box(kSqlBox); }), "the focus starts in the query box"))
      return;
    const int forward[] = {kHeightBox, kWidthBox, kTitleBox};
    for (int id : forward) {
      dev.Tab();
      c.Eq(name(dev.Focus()), name(dev.Box(id)), "Tab to box " + std::to_string(id));
    }
    dev.Tab();
    c.Eq(name(dev.Focus()), std::string("a frame control"), "Tab from the last box to the frame");
    // Round the frame's controls and into the page again.
    constexpr int kMostStops = 12;
    for (int k = 0; k < kMostStops && dev.Focus() != dev.Box(kSqlBox); ++k) dev.Tab();
    c.Eq(name(dev.Focus()), name(dev.Box(kSqlBox)), "Tab round the frame comes back to the query box");
    dev.Tab(true);
    c.Eq(name(dev.Focus()), std::string("a frame control"), "Shift+Tab from the first box to the frame");
    dev.Tab();
    c.Eq(name(dev.Focus()), name(dev.Box(kSqlBox)), "Tab from the frame into the query box");
    for (size_t k = 0; k < std::size(forward); ++k) dev.Tab();
    const int backward[] = {kWidthBox, kHeightBox, kSqlBox};
    for (int id : backward) {
      dev.Tab(true);
      c.Eq(name(dev.Focus()), name(dev.Box(id)), "Shift+Tab to box " + std::to_string(id));
    }
    const std::wstring before = dev.BoxText(kSqlBox);
    dev.Key(VK_RETURN);
    WaitUntil([&] { return dev.BoxText(kSqlBox) != before; }, kWaitMs / 4);
    const std::wstring after = dev.BoxText(kSqlBox);
    c.Eq(after.size(), before.size() + 2, "Enter adds a line break");
    size_t at = after.find(L"\r\n");
    std::wstring without = at == std::wstring::npos ? after : after.substr(0, at) + after.substr(at + 2);
    c.Eq(without, before, "and keeps the text");
    c.That(IsWindow(f.frame) != FALSE, "Enter in the query box leaves the frame open");
    c.Eq(name(dev.Focus()), name(dev.Box(kSqlBox)), "the focus stays in the query box");
    dev.Key(VK_ESCAPE);
    c.That(WaitUntil([&] { return !IsWindow(f.frame); }), "Esc in the query box cancels the frame");
  });
  Same(c, Read(pik.Get()), start, "after Esc nothing applied");
}

// ------------------------------------------------- without a frame

// A page site that records the status the page reports.
class Site final : public win32::ComObject<win32::Interface<IPropertyPageSite, IID_IPropertyPageSite>> {
 public:
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* lcid) override {
    if (!lcid) return E_POINTER;
    *lcid = 0;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** unk) override {
    if (unk) *unk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

  std::vector<DWORD> statuses;
};

std::wstring ErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Out()) != S_OK || !info) return L"";
  UniqueBstr d;
  info->GetDescription(d.Out());
  return std::wstring(d.View());
}

void TestPageObject() {
  check::Case c("page object: page info, status to the site, Apply's HRESULT, keyboard, activation");
  ComPtr<IPropertyPage2> page;
  if (!c.Hr(CoCreateInstance(CLSID_PropPik, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage2, page.OutVoid()),
            "create PropPik as IPropertyPage2"))
    return;
  ComPtr<_PropPik> empty;
  c.Hr(page.As(IID__PropPik, empty), "the page is still a _PropPik");

  PROPPAGEINFO info = {};
  if (c.Hr(page->GetPageInfo(&info), "GetPageInfo")) {
    c.Eq(std::wstring(info.pszTitle ? info.pszTitle : L""), std::wstring(L"PIK Properties"), "title");
    c.Eq(info.size.cx, PixelsX(kPageWidthTwips), "width in pixels");
    c.Eq(info.size.cy, PixelsY(kPageHeightTwips), "height in pixels");
    CoTaskMemFree(info.pszTitle);
  }
  ComPtr<Site> owned = win32::Adopt(new Site());
  Site& site = *owned.Get();
  c.Hr(page->SetPageSite(&site), "SetPageSite");
  IUnknown* notDispatch = &site;
  c.Eq(page->SetObjects(1, &notDispatch), E_NOINTERFACE, "an object without IDispatch");
  c.Eq(page->IsPageDirty(), S_FALSE, "clean before anything");
  c.Eq(page->Help(nullptr), E_NOTIMPL, "no help file");
  c.Eq(page->Show(SW_SHOW), E_UNEXPECTED, "Show before Activate");

  ComPtr<_PIK> pik = NewPik(c);
  if (!pik) return;
  // A title with a line break, in a box of one line, is passed on unchanged.
  const std::wstring twoLines = L"two\r\nlines";
  Set(pik.Get(), Values{twoLines, L"SELECT 1", 6000, 8000});
  IUnknown* obj = pik.Get();
  c.Hr(page->SetObjects(1, &obj), "SetObjects");

  win32::UniqueWindow parent(CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 600, 300, nullptr, nullptr,
                                             GetModuleHandleW(nullptr), nullptr));
  RECT rect = {10, 10, 10 + PixelsX(kPageWidthTwips), 10 + PixelsY(kPageHeightTwips)};
  if (!c.Hr(page->Activate(parent.Get(), &rect, TRUE), "Activate")) return;
  c.Eq(page->Activate(parent.Get(), &rect, TRUE), E_UNEXPECTED, "Activate twice");
  HWND pageWindow = nullptr;
  EnumChildWindows(parent.Get(), FindPageChild, reinterpret_cast<LPARAM>(&pageWindow));
  c.That(pageWindow != nullptr, "the page window inside the parent");
  c.Hr(page->Show(SW_SHOW), "Show");
  // The parent itself stays hidden: the page's own visibility is its style.
  c.That((GetWindowLongW(pageWindow, GWL_STYLE) & WS_VISIBLE) != 0, "shown");
  c.Eq(page->Show(SW_MAXIMIZE), E_INVALIDARG, "a show command pages do not take");
  RECT moved = {20, 30, 20 + PixelsX(kPageWidthTwips), 30 + PixelsY(kPageHeightTwips)};
  c.Hr(page->Move(&moved), "Move");
  RECT r;
  GetWindowRect(pageWindow, &r);
  MapWindowPoints(nullptr, parent.Get(), reinterpret_cast<POINT*>(&r), 2);
  c.That(r.left == 20 && r.top == 30, "moved");

  // Filling counts as a change (the boxes' Change events), so the frame
  // may apply at once.
  c.Eq(page->IsPageDirty(), S_OK, "dirty after filling");
  c.That(!site.statuses.empty() && site.statuses.back() == PROPPAGESTATUS_DIRTY, "the site heard DIRTY");

  // Tab moves between the page's boxes and leaves the last one to the frame.
  HWND sql = GetDlgItem(pageWindow, kSqlBox), height = GetDlgItem(pageWindow, kHeightBox);
  HWND title = GetDlgItem(pageWindow, kTitleBox);
  SetFocus(sql);
  MSG tab = {sql, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  c.Eq(page->TranslateAccelerator(&tab), S_OK, "Tab in the query box");
  c.Eq(GetFocus(), height, "focus on the height box");
  SetFocus(title);
  tab.hwnd = title;
  c.Eq(page->TranslateAccelerator(&tab), S_FALSE, "Tab in the last box goes to the frame");
  // A frame may ask to start at one property, by the control's dispatch id.
  const DISPID kPikWidthId = 0x68030001;
  c.Hr(page->EditProperty(kPikWidthId), "EditProperty(PikWidth)");
  c.Eq(GetFocus(), GetDlgItem(pageWindow, kWidthBox), "focus on the width box");
  c.Eq(page->EditProperty(DISPID_VALUE), E_INVALIDARG, "a dispatch id the page does not edit");
  MSG key = {sql, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  c.Eq(page->TranslateAccelerator(&key), S_FALSE, "other keys go to the frame");

  // A failing Apply answers the control's error; the box is answered by a
  // watcher.
  SetWindowTextW(height, L"");
  std::wstring shown;
  std::thread answer([&] {
    HWND box = nullptr;
    if (WaitUntil([&] { return (box = FindMessageBox(nullptr)) != nullptr; })) {
      shown = TextOf(GetDlgItem(box, 0xFFFF));
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  });
  HRESULT hr = page->Apply();
  answer.join();
  c.Eq(static_cast<unsigned long>(hr), 0x800A000Dul, "Apply answers error 13");
  c.Eq(ErrorDescription(), std::wstring(L"Type mismatch"), "with its description");
  c.Eq(shown, std::wstring(L"Type mismatch"), "shown to the developer");
  c.Eq(page->IsPageDirty(), S_OK, "still dirty");

  SetWindowTextW(height, L"7000");
  size_t before = site.statuses.size();
  c.Hr(page->Apply(), "Apply");
  c.That(site.statuses.size() > before && site.statuses.back() == PROPPAGESTATUS_CLEAN, "the site heard CLEAN");
  c.Eq(page->IsPageDirty(), S_FALSE, "clean after applying");
  c.Eq(Read(pik.Get()).height, static_cast<short>(7000), "height applied");
  c.Eq(Read(pik.Get()).title, twoLines, "the title's line break kept");
  // Nothing to apply: a value changed elsewhere stays.
  pik->put_PikHeight(7500);
  c.Hr(page->Apply(), "Apply without a change");
  c.Eq(Read(pik.Get()).height, static_cast<short>(7500), "Apply without a change writes nothing");

  c.Hr(page->Deactivate(), "Deactivate");
  c.That(!IsWindow(pageWindow), "the page window is gone");
  c.Eq(page->Show(SW_SHOW), E_UNEXPECTED, "Show after Deactivate");
  c.Hr(page->SetObjects(0, nullptr), "SetObjects(0)");
  c.Hr(page->SetPageSite(nullptr), "SetPageSite(null)");
}

// The screen's pixels per inch are what the test machine set.
void TestScreen(int dpi) {
  check::Case c("screen: " + std::to_string(dpi) + " pixels per inch");
  c.Eq(static_cast<int>(std::lround(1440.0 / TwipsPerPixel(LOGPIXELSX))), dpi, "horizontally");
  c.Eq(static_cast<int>(std::lround(1440.0 / TwipsPerPixel(LOGPIXELSY))), dpi, "vertically");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int arg = 1;
  if (arg + 1 < argc && std::wstring(argv[arg]) == L"--dpi") {
    TestScreen(_wtoi(argv[arg + 1]));
    arg += 2;
  }
  if (arg + 1 < argc) {
    g_ready = argv[arg];
    g_done = argv[arg + 1];
  }
  OleInitialize(nullptr);
  g_frameThread = GetCurrentThreadId();
  TestEditAndApply();
  TestSeveralSelected();
  TestInvalidHeight();
  TestKeyboard();
  TestPageObject();
  OleUninitialize();
  return check::Failures();
}
