#include "platform/win32/page_window.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <string_view>

#include "platform/win32/module.h"
#include "platform/win32/screen.h"
#include "platform/win32/scoped_selection.h"
#include "platform/win32/unique_window_dc.h"

namespace win32 {

namespace {

constexpr wchar_t kPageClass[] = L"PikPropertyPage";
constexpr UINT_PTR kSheetSubclassId = 1;
constexpr UINT_PTR kManyLinesSubclassId = 2;
constexpr wchar_t kDialogClass[] = L"#32770";

// The window class lives while any page window does, so that a library
// unloaded and loaded again never finds a class whose procedure is gone.
std::mutex g_classLock;
int g_classUsers = 0;

bool HoldClass(WNDPROC proc) {
  std::lock_guard<std::mutex> hold(g_classLock);
  if (g_classUsers == 0) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPageClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  ++g_classUsers;
  return true;
}

void DropClass() {
  std::lock_guard<std::mutex> hold(g_classLock);
  if (--g_classUsers == 0) UnregisterClassW(kPageClass, ThisModule());
}

// A box of several lines keeps its caret when a dialog gives it the
// focus: a dialog selects the whole text of a box that says it takes a
// selection, and the Enter that the box takes as a new line would then
// replace the text.
LRESULT CALLBACK ManyLinesProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_GETDLGCODE) return DefSubclassProc(hwnd, msg, wp, lp) & ~static_cast<LRESULT>(DLGC_HASSETSEL);
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &ManyLinesProc, kManyLinesSubclassId);
  return DefSubclassProc(hwnd, msg, wp, lp);
}

bool IsDialog(HWND hwnd) {
  wchar_t name[std::size(kDialogClass) + 1] = {};
  return GetClassNameW(hwnd, name, static_cast<int>(std::size(name))) && std::wstring_view(name) == kDialogClass;
}

// Gives the focus to a box or button as the dialog keys do: the whole text
// of a box of one line selected, the caret of a box of several kept.
void FocusControl(HWND hwnd) {
  SetFocus(hwnd);
  if (SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(hwnd, EM_SETSEL, 0, -1);
}

}  // namespace

// ------------------------------------------------------------------ boxes

// A text box of the page: an edit control while the window is open, its
// text kept here while it is not. Placed in twips, at the nearest pixels.
class PageBox : public host::TextBox {
 public:
  PageBox(const host::ControlDesign& d, PageEvents& events, UINT id)
      : design(d), id(id), events_(events), left_(d.left), top_(d.top), width_(d.width), height_(d.height) {}

  const host::ControlDesign& design;
  const UINT id;

  rt::Text Text() const override {
    if (!edit_) return text_;
    int n = GetWindowTextLengthW(edit_);
    std::wstring w(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(edit_, w.data(), n + 1);
    return rt::Text(w.begin(), w.begin() + std::max(n, 0));
  }
  // Raises Change once when the text really changes, whether or not the
  // window is open.
  void SetText(const rt::Text& text) override {
    if (text == Text()) return;
    text_ = text;
    if (edit_) {
      setting_ = true;
      BOOL done = SetWindowTextW(edit_, Wide(text).c_str());
      setting_ = false;
      if (!done) rt::Raise(rt::err::kOutOfMemory);
    }
    events_.BoxChanged(design.name);
  }

  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetLeft(float v) override { left_ = v, Place(); }
  void SetTop(float v) override { top_ = v, Place(); }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    width_ = v, Place();
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    height_ = v, Place();
  }

  void Attach(HWND edit) {
    edit_ = edit;
    Place();
    setting_ = true;
    SetWindowTextW(edit_, Wide(text_).c_str());
    setting_ = false;
  }
  void Detach() {
    if (edit_) text_ = Text();
    edit_ = nullptr;
  }
  HWND Edit() const { return edit_; }
  // An edit notice: typed changes raise Change; the box's own setting
  // raised it already.
  void EditChanged() {
    if (!setting_) events_.BoxChanged(design.name);
  }

 private:
  void Place() {
    if (edit_) MoveWindow(edit_, ToPixelsX(left_), ToPixelsY(top_), ToPixelsX(width_), ToPixelsY(height_), TRUE);
  }
  PageEvents& events_;
  HWND edit_ = nullptr;
  rt::Text text_;
  bool setting_ = false;
  float left_, top_, width_, height_;
};

// ------------------------------------------------------------------ window

PageWindow::PageWindow(const host::FormDesign& design, PageEvents& events) : design_(design), events_(events) {
  UINT id = kFirstPageControlId;
  for (const host::ControlDesign& c : design.controls) {
    if (c.kind == host::ControlKind::kTextBox) boxes_.push_back(std::make_unique<PageBox>(c, events, id));
    ++id;
  }
}

PageWindow::~PageWindow() { Close(); }

void PageWindow::Open(HWND parent, const RECT& rect) {
  if (hwnd_) return;
  if (!HoldClass(&PageWindow::Proc)) rt::Raise(rt::err::kOutOfMemory);
  classHeld_ = true;
  // A control parent: the frame's dialog keys walk into the page's boxes.
  hwnd_.Reset(CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, rect.left,
                              rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                              ThisModule(), nullptr));
  if (!hwnd_) {
    Close();
    rt::Raise(rt::err::kOutOfMemory);
  }
  SetWindowLongPtrW(hwnd_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The frame's font when it has one, as the frame's own controls show.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  // Created in tab order, which is the order the dialog keys follow.
  std::vector<std::pair<const host::ControlDesign*, UINT>> order;
  UINT id = kFirstPageControlId;
  for (const host::ControlDesign& c : design_.controls) order.emplace_back(&c, id++);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first->tabIndex < b.first->tabIndex; });
  tabOrder_.clear();
  for (const auto& [c, cid] : order) {
    const bool box = c->kind == host::ControlKind::kTextBox;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex = 0;
    const wchar_t* cls = WC_STATICW;
    if (box) {
      cls = WC_EDITW;
      ex = WS_EX_CLIENTEDGE;
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      if (c->multiLine) style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
    }
    HWND h = CreateWindowExW(ex, cls, box ? L"" : Wide(c->caption).c_str(), style, ToPixelsX(c->left),
                             ToPixelsY(c->top), ToPixelsX(c->width), ToPixelsY(c->height), hwnd_.Get(),
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(cid)), ThisModule(), nullptr);
    if (!h) {
      Close();
      rt::Raise(rt::err::kOutOfMemory);
    }
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (box) {
      if (c->multiLine && !SetWindowSubclass(h, &ManyLinesProc, kManyLinesSubclassId, 0)) {
        Close();
        rt::Raise(rt::err::kOutOfMemory);
      }
      for (auto& b : boxes_)
        if (b->id == cid) b->Attach(h);
      tabOrder_.push_back(h);
    } else {
      // A label sizes itself to its caption, in the font it shows.
      UniqueWindowDC dc(h);
      if (dc) {
        ScopedSelection hold(dc.Get(), font);
        std::wstring text = Wide(c->caption);
        RECT r = {0, 0, 0, 0};
        DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
      }
    }
  }
  LinkSheet(parent);
  if (!focusOnOpen_.empty()) {
    std::string box = std::move(focusOnOpen_);
    focusOnOpen_.clear();
    Focus(box);
  }
}

void PageWindow::Close() {
  UnlinkSheet();
  for (auto& b : boxes_) b->Detach();
  tabOrder_.clear();
  if (hwnd_) SetWindowLongPtrW(hwnd_.Get(), GWLP_USERDATA, 0);
  hwnd_.Reset();
  if (classHeld_) DropClass();
  classHeld_ = false;
}

void PageWindow::Move(const RECT& rect) {
  if (hwnd_) MoveWindow(hwnd_.Get(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void PageWindow::Show(bool visible) {
  if (hwnd_) ShowWindow(hwnd_.Get(), visible ? SW_SHOW : SW_HIDE);
}

host::TextBox& PageWindow::Box(std::string_view name) {
  for (auto& b : boxes_)
    if (b->design.name == name) return *b;
  rt::Raise(rt::err::kObjectNotSet);
}

void PageWindow::Focus(std::string_view name) {
  for (auto& b : boxes_) {
    if (b->design.name != name) continue;
    if (!b->Edit()) {
      focusOnOpen_ = std::string(name);
      return;
    }
    FocusControl(b->Edit());
    return;
  }
  rt::Raise(rt::err::kObjectNotSet);
}

bool PageWindow::TranslateTab(const MSG& msg) {
  if (!hwnd_ || msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  auto at = std::find(tabOrder_.begin(), tabOrder_.end(), GetFocus());
  if (at == tabOrder_.end()) return false;
  const bool back = GetKeyState(VK_SHIFT) < 0;
  if (back ? at == tabOrder_.begin() : at + 1 == tabOrder_.end()) return false;
  FocusControl(back ? *(at - 1) : *(at + 1));
  return true;
}

// A box of several lines inside a dialog leaves Tab and Esc to its parent,
// this window, which is no dialog: they go on to the dialog the page lives
// in, which moves the focus through its own controls and the page's (the
// page is a control parent) or cancels. Without a dialog around the page
// the focus moves among the page's own controls.
void PageWindow::NextControl(bool back) {
  HWND root = GetAncestor(hwnd_.Get(), GA_ROOT);
  if (root && root != hwnd_.Get() && IsDialog(root)) {
    SendMessageW(root, WM_NEXTDLGCTL, back, FALSE);
    return;
  }
  HWND next = GetNextDlgTabItem(hwnd_.Get(), GetFocus(), back);
  if (next) FocusControl(next);
}

void PageWindow::Cancel() {
  HWND root = GetAncestor(hwnd_.Get(), GA_ROOT);
  if (root && root != hwnd_.Get() && IsDialog(root))
    PostMessageW(root, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Inside a property sheet whose frame leaves the sheet's notices to its
// pages (Wine's), the page enables the sheet's Apply button itself and
// applies on the sheet's apply notice; a frame that does both through the
// page site finds the page in the same state, since applying twice writes
// nothing the second time.
void PageWindow::LinkSheet(HWND parent) {
  HWND sheet = GetParent(parent);
  if (!sheet || !SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)) return;
  if (!SetWindowSubclass(parent, &PageWindow::SheetProc, kSheetSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return;
  pageDialog_ = parent;
  sheet_ = sheet;
}

void PageWindow::UnlinkSheet() {
  if (pageDialog_) RemoveWindowSubclass(pageDialog_, &PageWindow::SheetProc, kSheetSubclassId);
  pageDialog_ = nullptr;
  sheet_ = nullptr;
}

// Posted: a sheet that is still making the page (the page fills while its
// dialog initialises) does not know the page's window yet.
void PageWindow::SheetChanged(bool dirty) {
  if (sheet_ && IsWindow(sheet_))
    PostMessageW(sheet_, dirty ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(pageDialog_), 0);
}

LRESULT CALLBACK PageWindow::SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
  auto* page = reinterpret_cast<PageWindow*>(self);
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    if (hdr && hdr->code == static_cast<UINT>(PSN_APPLY) && hdr->hwndFrom == page->sheet_)
      return page->events_.SheetApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
  }
  if (msg == WM_NCDESTROY) page->UnlinkSheet();
  return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PageWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT PageWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
    for (auto& b : boxes_)
      if (b->Edit() == reinterpret_cast<HWND>(lp)) b->EditChanged();
    return 0;
  }
  if (msg == WM_NEXTDLGCTL) {
    if (LOWORD(lp)) {
      FocusControl(reinterpret_cast<HWND>(wp));
    } else {
      NextControl(wp != 0);
    }
    return 0;
  }
  // Never closed by a box: the frame owns the window's life.
  if (msg == WM_CLOSE) {
    Cancel();
    return 0;
  }
  return DefWindowProcW(hwnd_.Get(), msg, wp, lp);
}

}  // namespace win32
