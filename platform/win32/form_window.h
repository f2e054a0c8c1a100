// A loaded form's window, built from the form's design: its buttons and its
// list as child windows in tab order, its dialog keys, and the events it
// raises on the form.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "platform/win32/activation_context.h"
#include "platform/win32/child_geometry.h"
#include "platform/win32/form_icon.h"
#include "platform/win32/module.h"
#include "platform/win32/owner_data_list.h"
#include "platform/win32/screen.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_host.h"

namespace win32 {

// The window class of every form, and the id of a form's first control.
inline constexpr wchar_t kFormClass[] = L"PikFormWindow";
// Counted ids start well above IDOK (1) and IDCANCEL (2), which default and cancel buttons take,
// so the two kinds never meet.
inline constexpr UINT kFirstControlId = 100;

// The constructor builds the window and its controls in one go, still hidden. From then on
// messages arrive in Proc, which finds the object through the window's user data and passes them
// to Handle; that raises Click and DblClick on the form and lets the list answer its own notices.
// Host and form are held by reference and must outlive the object.
class FormWindow : public host::Window {
 public:
  FormWindow(Host& host, host::Form& form, HWND owner) : host_(host), form_(form) { Create(owner); }
  // The window is destroyed first (declared after its font), and no longer
  // reaches this object while it goes.
  ~FormWindow() override {
    // Members go in reverse order, so the list and button objects are gone before the window is.
    // Messages sent while it is destroyed must find no object here.
    if (window_) SetWindowLongPtrW(Hwnd(), GWLP_USERDATA, 0);
  }

  float Width() const override { return OuterTwips().first; }
  float Height() const override { return OuterTwips().second; }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    RECT r;
    GetWindowRect(Hwnd(), &r);
    SetWindowPos(Hwnd(), nullptr, 0, 0, ToPixelsX(v), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    RECT r;
    GetWindowRect(Hwnd(), &r);
    SetWindowPos(Hwnd(), nullptr, 0, 0, r.right - r.left, ToPixelsY(v),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  float ScaleWidth() const override {
    RECT r;
    GetClientRect(Hwnd(), &r);
    return static_cast<float>(r.right - r.left) * TwipsPerPixelX();
  }
  float ScaleHeight() const override {
    RECT r;
    GetClientRect(Hwnd(), &r);
    return static_cast<float>(r.bottom - r.top) * TwipsPerPixelY();
  }
  void SetCaption(const rt::Text& caption) override { SetWindowTextW(Hwnd(), Wide(caption).c_str()); }
  // Names are compared exactly, case included. A name that no button or list bears raises
  // kObjectNotSet.
  host::ControlGeometry& Control(std::string_view name) override {
    for (auto& b : buttons_)
      if (b.name == name) return *b.geometry;
    if (list_ && listName_ == name) return *list_;
    rt::Raise(rt::err::kObjectNotSet);
  }
  host::ListView& List(std::string_view name) override {
    if (list_ && listName_ == name) return *list_;
    rt::Raise(rt::err::kObjectNotSet);
  }
  void Hide() override {
    ShowWindow(Hwnd(), SW_HIDE);
    WakeModalLoop();
  }
  // A hide or unload inside a sent message leaves the modal loop waiting for
  // a posted one; this one lets it see that the form is gone.
  static void WakeModalLoop() { PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0); }

  HWND Hwnd() const { return window_.Get(); }
  OwnerDataList* ListControl() const { return list_.get(); }
  HWND FirstTabStop() const { return tabOrder_.empty() ? nullptr : tabOrder_.front(); }

  // Centres in the primary monitor's work area, which leaves out the taskbar. A form 800 pixels
  // wide in a work area from 0 to 1920 goes to x = 560; one of 2000 would get -40 and is held at
  // 0, so its top left corner stays in view.
  void Centre() {
    RECT r, work;
    GetWindowRect(Hwnd(), &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = work.left + ((work.right - work.left) - w) / 2;
    int y = work.top + ((work.bottom - work.top) - h) / 2;
    SetWindowPos(Hwnd(), nullptr, std::max<int>(x, work.left), std::max<int>(y, work.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Messages sent during CreateWindowExW come before the user data is set and get the default
  // treatment.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
      return self->Handle(msg, wp, lp);
    } catch (...) {
      // Errors of event handlers go back to the code that runs the form,
      // not through the window manager.
      self->host_.pending_ = std::current_exception();
      return 0;
    }
  }

 private:
  struct ButtonInfo {
    std::string name;
    UINT id;
    bool isDefault, isCancel;
    std::unique_ptr<ChildGeometry> geometry;
  };

  std::pair<float, float> OuterTwips() const {
    RECT r;
    GetWindowRect(Hwnd(), &r);
    return {static_cast<float>(r.right - r.left) * TwipsPerPixelX(),
            static_cast<float>(r.bottom - r.top) * TwipsPerPixelY()};
  }

  // Raises kOutOfMemory as soon as the window or a control cannot be made. The styles are settled
  // first, since the frame's size depends on them, and the controls come last, since they need the
  // window as their parent.
  void Create(HWND owner) {
    const host::FormDesign& d = form_.Design();
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.minButton) style |= WS_MINIMIZEBOX;
    if (d.maxButton) style |= WS_MAXIMIZEBOX;
    DWORD ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;
    if (d.showInTaskbar) ex |= WS_EX_APPWINDOW;
    // The design gives the inside size; the frame is added around it, so left and top turn
    // negative and only the differences count. With a border of 3 pixels, 0 to 300 becomes -3 to
    // 303, a width of 306.
    RECT r = {0, 0, ToPixelsX(d.clientWidth), ToPixelsY(d.clientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, ex);
    ActivationContext ctx;
    // An owned window stays above its owner and is hidden when the owner is minimised; a form with
    // its own taskbar button is made without one.
    window_.Reset(CreateWindowExW(ex, kFormClass, Wide(d.caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  r.right - r.left, r.bottom - r.top, d.showInTaskbar ? nullptr : owner, nullptr,
                                  ThisModule(), nullptr));
    if (!window_) rt::Raise(rt::err::kOutOfMemory);
    SetWindowLongPtrW(Hwnd(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Drawn once while the library is loaded; every load of a form shows
    // the same two.
    static const UniqueIcon bigIcon = MakeIcon(GetSystemMetrics(SM_CXICON));
    static const UniqueIcon smallIcon = MakeIcon(GetSystemMetrics(SM_CXSMICON));
    SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
    SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));

    // Created in tab order, which is also the order the dialog keys follow.
    std::vector<const host::ControlDesign*> order;
    for (const auto& c : d.controls) order.push_back(&c);
    // Sorts pointers, so the design itself keeps its order. The sort is stable: controls with
    // equal tabIndex stay in design order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->tabIndex < b->tabIndex; });
    HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    UINT nextId = kFirstControlId;
    for (const host::ControlDesign* c : order) {
      if (c->kind == host::ControlKind::kListView) {
        // LVS_OWNERDATA makes the control ask for its texts through LVN_GETDISPINFOW;
        // LVS_SHOWSELALWAYS keeps the chosen row marked while a button has the focus.
        HWND h = CreateWindowExW(
            WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 0,
            0, 0, 0, Hwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nextId++)), ThisModule(), nullptr);
        if (!h) rt::Raise(rt::err::kOutOfMemory);
        SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        if (!c->font.name.empty()) {
          LOGFONTW lf = {};
          // Points to pixels at 72 points per inch; the minus sign asks for character height
          // rather than cell height. 8.25 points at 96 dpi give 11, so lfHeight is -11.
          lf.lfHeight = -static_cast<LONG>(std::lround(c->font.size * Dpi(LOGPIXELSY) / 72.0f));
          lf.lfWeight = c->font.weight;
          lf.lfItalic = c->font.italic;
          lf.lfUnderline = c->font.underline;
          lf.lfStrikeOut = c->font.strikethrough;
          lf.lfCharSet = static_cast<BYTE>(c->font.charset);
          std::wstring face(c->font.name.begin(), c->font.name.end());
          lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
          font_.Reset(CreateFontIndirectW(&lf));
          SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_ ? font_.Get() : gui), FALSE);
        }
        list_ = std::make_unique<OwnerDataList>(h, *c);
        listName_ = c->name;
        tabOrder_.push_back(h);
      } else if (c->kind == host::ControlKind::kCommandButton) {
        // Esc arrives as a command with IDCANCEL, so the cancel button must bear that id. The
        // default is tested first: a button that is both gets IDOK. A list, a default, a cancel
        // and a plain button, in that order, get 100, 1, 2 and 101.
        UINT id = c->isDefault ? IDOK : c->isCancel ? IDCANCEL : nextId++;
        HWND h = CreateWindowExW(
            0, WC_BUTTONW, Wide(c->caption).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (c->isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, 0, 0, 0,
            Hwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ThisModule(), nullptr);
        if (!h) rt::Raise(rt::err::kOutOfMemory);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(gui), FALSE);
        buttons_.push_back({c->name, id, c->isDefault, c->isCancel, std::make_unique<ChildGeometry>(h, *c)});
        tabOrder_.push_back(h);
      }
    }
  }

  const ButtonInfo* ButtonById(UINT id) const {
    for (const auto& b : buttons_)
      if (b.id == id) return &b;
    return nullptr;
  }

  // A case that breaks out leaves the message to DefWindowProcW; one that returns has answered it.
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case DM_GETDEFID: {
        // A focused push button takes Enter; otherwise the default button.
        HWND focus = GetFocus();
        for (const auto& b : buttons_)
          if (b.geometry->Hwnd() == focus) return MAKELRESULT(b.id, DC_HASDEFID);
        for (const auto& b : buttons_)
          if (b.isDefault) return MAKELRESULT(b.id, DC_HASDEFID);
        return 0;
      }
      case WM_COMMAND: {
        UINT id = LOWORD(wp);
        UINT code = HIWORD(wp);
        // BN_CLICKED is 0, and so is the code that the dialog keys send with Esc, so both pass.
        if (code != BN_CLICKED) break;
        const ButtonInfo* b = ButtonById(id);
        if (!b && id == IDCANCEL) {  // Esc without a cancel button does nothing
          return 0;
        }
        // The handler may unload the form and with it this object, so nothing here is used after
        // the call.
        if (b) form_.Click(b->name);
        return 0;
      }
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        // list_ is still null while the list control is being made, so its first notices go to the
        // default.
        if (!list_ || hdr->hwndFrom != list_->Hwnd()) break;
        if (hdr->code == LVN_GETDISPINFOW) {
          list_->GetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(lp));
          return 0;
        }
        if (hdr->code == LVN_ODFINDITEMW) return list_->FindItem(reinterpret_cast<NMLVFINDITEMW*>(lp));
        if (hdr->code == LVN_COLUMNCLICK) {
          list_->SortBy(reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem);
          return 0;
        }
        if (hdr->code == NM_DBLCLK) {
          form_.DblClick(listName_);
          return 0;
        }
        break;
      }
      case WM_CLOSE: {
        // The close box unloads the form; nothing of this object is used
        // after the unload, which destroys it.
        Host& host = host_;
        host::Form& form = form_;
        // DefWindowProcW would destroy the window itself, behind the back of its owner window_, so
        // the message ends here.
        host.Unload(form);
        return 0;
      }
      default: break;
    }
    return DefWindowProcW(Hwnd(), msg, wp, lp);
  }

  friend class Host;
  Host& host_;
  host::Form& form_;
  UniqueFont font_;      // the list's, kept while the window lives
  UniqueWindow window_;  // children go with it
  std::vector<ButtonInfo> buttons_;
  std::unique_ptr<OwnerDataList> list_;
  std::string listName_;
  std::vector<HWND> tabOrder_;
};

}  // namespace win32
