#include "platform/win32/win32_host.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/common/list_rows.h"

namespace win32 {

namespace {

constexpr wchar_t kFormClass[] = L"PikFormWindow";
constexpr UINT kFirstControlId = 100;

HMODULE ThisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &m);
  return m;
}

constexpr int kDefaultDpi = 96;

int Dpi(int index) {
  WindowDC screen(nullptr);
  int dpi = screen ? GetDeviceCaps(screen.Get(), index) : kDefaultDpi;
  return dpi > 0 ? dpi : kDefaultDpi;
}

int ToPixelsX(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int ToPixelsY(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

std::wstring Wide(const rt::Text& t) { return std::wstring(t.begin(), t.end()); }

// The manifest resource that asks for the common controls of version 6.
constexpr WORD kManifestResource = 2;

// The common controls of version 6 come through the activation context of
// this file's manifest; the controls are created inside it.
class ActivationContext {
 public:
  static HANDLE Get() {
    // Released when the library is unloaded.
    static const ActCtx ctx = [] {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(ThisModule(), path, MAX_PATH);
      ACTCTXW a = {};
      a.cbSize = sizeof a;
      a.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
      a.lpSource = path;
      a.hModule = ThisModule();
      a.lpResourceName = MAKEINTRESOURCEW(kManifestResource);
      HANDLE h = CreateActCtxW(&a);
      return ActCtx(h == INVALID_HANDLE_VALUE ? nullptr : h);
    }();
    return ctx.Get();
  }
  ActivationContext() {
    if (Get()) ActivateActCtx(Get(), &cookie_);
  }
  ~ActivationContext() {
    if (cookie_) DeactivateActCtx(0, cookie_);
  }

 private:
  ULONG_PTR cookie_ = 0;
};

// The dialog's icon, drawn here: a small list with a highlighted row.
Icon MakeIcon(int size) {
  BITMAPV5HEADER bh = {};
  bh.bV5Size = sizeof bh;
  bh.bV5Width = size;
  bh.bV5Height = -size;
  bh.bV5Planes = 1;
  bh.bV5BitCount = 32;
  bh.bV5Compression = BI_RGB;
  void* bits = nullptr;
  Bitmap color;
  {
    WindowDC screen(nullptr);
    color.Reset(CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS, &bits,
                                 nullptr, 0));
  }
  if (!color || !bits) return {};
  auto* px = static_cast<DWORD*>(bits);
  const int edge = size / 8, row = std::max(2, size / 6);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      DWORD c = 0xFFFFFF;  // white sheet
      if (x < edge / 2 || x >= size - edge / 2 || y < edge / 2 || y >= size - edge / 2) c = 0x000080;
      else if (y >= edge + row && y < edge + 2 * row) c = 0x000080;  // the chosen row, navy
      else if ((y - edge) % row == row - 1) c = 0x808080;          // row rules, grey
      px[y * size + x] = c;
    }
  Bitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  {
    MemoryDC mdc(CreateCompatibleDC(nullptr));
    Selection select(mdc.Get(), mask.Get());
    PatBlt(mdc.Get(), 0, 0, size, size, BLACKNESS);  // every pixel opaque
  }
  // The icon gets copies of both bitmaps.
  ICONINFO ii = {TRUE, 0, 0, mask.Get(), color.Get()};
  return Icon(CreateIconIndirect(&ii));
}

// The host application's name, for the title of message boxes: the file
// description of its program's version block (what the maker calls it),
// else the program's file name without its folder and extension.
std::wstring ReadApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"PIK";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD ignored = 0;
  if (DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored)) {
    std::vector<BYTE> block(size);
    struct Translation {
      WORD language, codePage;
    };
    Translation* t = nullptr;
    UINT tlen = 0;
    if (GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &tlen) &&
        tlen >= sizeof(Translation)) {
      wchar_t key[64];
      swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", t->language, t->codePage);
      wchar_t* text = nullptr;
      UINT len = 0;
      if (VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&text), &len) && text && len > 1) {
        std::wstring name(text, wcsnlen(text, len));
        if (!name.empty()) return name;
      }
    }
  }
  size_t slash = path.find_last_of(L"\\/");
  std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) file.resize(dot);
  return file;
}

// The first visible, enabled window of the thread but `skip`.
struct WindowSearch {
  HWND skip, found;
};
BOOL CALLBACK FindUsable(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  if (h == s->skip || !IsWindowVisible(h) || !IsWindowEnabled(h)) return TRUE;
  s->found = h;
  return FALSE;
}

// Disables each visible, enabled window of the thread but the modal one.
BOOL CALLBACK DisableOther(HWND h, LPARAM lp) {
  auto* w = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(lp);
  if (h != w->first && IsWindowVisible(h) && IsWindowEnabled(h)) {
    EnableWindow(h, FALSE);
    w->second->push_back(h);
  }
  return TRUE;
}

std::mutex g_hostsLock;
std::map<DWORD, std::weak_ptr<Host>> g_hosts;
int g_liveHosts = 0;

}  // namespace

// The screen's pixels per inch, read once: the process is not aware of
// changes to it at run time.
const std::wstring& ApplicationName() {
  static const std::wstring name = ReadApplicationName();
  return name;
}

float TwipsPerPixelX() {
  static const float tpp = 1440.0f / static_cast<float>(Dpi(LOGPIXELSX));
  return tpp;
}
float TwipsPerPixelY() {
  static const float tpp = 1440.0f / static_cast<float>(Dpi(LOGPIXELSY));
  return tpp;
}

// ----------------------------------------------------------------- controls

// A child window placed in twips; the values set are kept as given and the
// window is placed at the nearest pixels.
class ChildGeometry : public host::ControlGeometry {
 public:
  ChildGeometry(HWND hwnd, const host::ControlDesign& d)
      : hwnd_(hwnd), left_(d.left), top_(d.top), width_(d.width), height_(d.height) {
    Place();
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
  HWND Hwnd() const { return hwnd_; }

 private:
  void Place() {
    // Painted when shown; a hidden form is laid out without repainting.
    MoveWindow(hwnd_, ToPixelsX(left_), ToPixelsY(top_), ToPixelsX(width_), ToPixelsY(height_),
               IsWindowVisible(hwnd_));
  }
  HWND hwnd_;
  float left_, top_, width_, height_;
};

// The list view in report view with owner data: the rows live in a compact
// store and the control asks for the texts it paints, so 32,768 rows fill
// in milliseconds and stay responsive.
class OwnerDataList : public host::ListView {
 public:
  OwnerDataList(HWND hwnd, const host::ControlDesign& d) : geometry_(hwnd, d), hwnd_(hwnd) {}

  void ListItemsClear() override {
    rows_.Clear();
    Sync(true);
  }
  void ColumnHeadersAdd(const rt::Text& text, float width) override {
    if (width < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    std::wstring w = Wide(text);
    LVCOLUMNW col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = ToPixelsX(width);
    col.pszText = w.data();
    col.iSubItem = static_cast<int>(columns_);
    if (SendMessageW(hwnd_, LVM_INSERTCOLUMNW, columns_, reinterpret_cast<LPARAM>(&col)) < 0)
      rt::Raise(rt::err::kOutOfMemory);
    ++columns_;
  }
  host::ListItem ListItemsAdd(const std::optional<rt::Text>& value) override {
    std::int32_t index = rows_.AddText(value ? *value : rt::Text());
    dirty_ = true;
    return host::ListItem(this, index);
  }
  // Shown where the data access holds it; the control asks for its texts.
  host::ListItem ListItemsAddRecord(const host::Record& record) override {
    std::int32_t index = rows_.AddRecord(record);
    dirty_ = true;
    return host::ListItem(this, index);
  }
  host::ListItem SelectedItem() override {
    Sync(false);
    int i = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (i < 0 || i >= rows_.Count()) return {};
    return host::ListItem(this, i);
  }

  float Left() const override { return geometry_.Left(); }
  float Top() const override { return geometry_.Top(); }
  float Width() const override { return geometry_.Width(); }
  float Height() const override { return geometry_.Height(); }
  void SetLeft(float v) override { geometry_.SetLeft(v); }
  void SetTop(float v) override { geometry_.SetTop(v); }
  void SetWidth(float v) override { geometry_.SetWidth(v); }
  void SetHeight(float v) override { geometry_.SetHeight(v); }

  HWND Hwnd() const { return hwnd_; }

  // The first row selected and focused unless a row is, so that Enter
  // right away picks it, as the user sees it marked.
  void SelectFirstRow() {
    if (rows_.Count() == 0) return;
    if (SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) >= 0) return;
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
  }

  // Lets the list work out its item metrics and scroll range while its
  // window is still hidden, by painting it once into a memory device
  // context of one pixel. The list view otherwise does it on its first
  // visible paint, where each step redraws the frame and the scroll bar
  // that the user already sees (a third of that paint under Wine).
  void PrepareFirstPaint() {
    MemoryDC dc(CreateCompatibleDC(nullptr));
    if (dc) SendMessageW(hwnd_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
  }

  // Tells the control how many rows there are, once, after a fill.
  void Sync(bool force) {
    if (!dirty_ && !force) return;
    SendMessageW(hwnd_, LVM_SETITEMCOUNT, rows_.Count(), force ? 0 : LVSICF_NOSCROLL);
    dirty_ = false;
  }

  void GetDispInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    if (item.iItem < 0 || item.iItem >= rows_.Count()) {
      item.pszText[0] = 0;
      return;
    }
    rt::Text t = rows_.CellText(item.iItem, item.iSubItem);
    size_t n = std::min<size_t>(t.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::copy(t.begin(), t.begin() + n, item.pszText);
    item.pszText[n] = 0;
  }

  // Type-ahead: the first row from the start row on whose text begins with
  // the typed letters, case ignored, wrapping round.
  int FindItem(const NMLVFINDITEMW* find) const {
    if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz) return -1;
    std::wstring want = find->lvfi.psz;
    const int n = rows_.Count();
    if (n == 0 || want.empty()) return -1;
    int start = find->iStart >= 0 && find->iStart < n ? find->iStart : 0;
    for (int k = 0; k < n; ++k) {
      int row = (start + k) % n;
      rt::Text t = rows_.CellText(row, 0);
      if (t.size() < want.size()) continue;
      if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, reinterpret_cast<LPCWSTR>(t.data()),
                         static_cast<int>(want.size()), want.c_str(), static_cast<int>(want.size())) ==
          CSTR_EQUAL)
        return row;
    }
    return -1;
  }

 protected:
  rt::Text ItemText(std::int32_t index) const override { return rows_.CellText(index, 0); }
  rt::Text SubItemText(std::int32_t index, rt::Int16 i) const override {
    CheckSubItem(i);
    return rows_.CellText(index, i);
  }
  void SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) override {
    CheckSubItem(i);
    rows_.SetCell(index, i, text);
  }

 private:
  void CheckSubItem(rt::Int16 i) const {
    if (i < 1 || static_cast<size_t>(i) >= columns_) rt::Raise(rt::err::kInvalidPropertyValue);
  }
  ChildGeometry geometry_;
  HWND hwnd_;
  size_t columns_ = 0;
  platform::ListRows rows_;
  bool dirty_ = false;
};

// -------------------------------------------------------------- the window

class FormWindow : public host::Window {
 public:
  FormWindow(Host& host, host::Form& form, HWND owner) : host_(host), form_(form) { Create(owner); }
  // The window is destroyed first (declared after its font), and no longer
  // reaches this object while it goes.
  ~FormWindow() override {
    if (window_) SetWindowLongPtrW(Hwnd(), GWLP_USERDATA, 0);
  }

  float Width() const override { return OuterTwips().first; }
  float Height() const override { return OuterTwips().second; }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    RECT r;
    GetWindowRect(Hwnd(), &r);
    SetWindowPos(Hwnd(), nullptr, 0, 0, ToPixelsX(v), r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    RECT r;
    GetWindowRect(Hwnd(), &r);
    SetWindowPos(Hwnd(), nullptr, 0, 0, r.right - r.left, ToPixelsY(v), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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

  void Create(HWND owner) {
    const host::FormDesign& d = form_.Design();
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.minButton) style |= WS_MINIMIZEBOX;
    if (d.maxButton) style |= WS_MAXIMIZEBOX;
    DWORD ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;
    if (d.showInTaskbar) ex |= WS_EX_APPWINDOW;
    RECT r = {0, 0, ToPixelsX(d.clientWidth), ToPixelsY(d.clientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, ex);
    ActivationContext ctx;
    window_.Reset(CreateWindowExW(ex, kFormClass, Wide(d.caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  r.right - r.left, r.bottom - r.top, d.showInTaskbar ? nullptr : owner, nullptr,
                                  ThisModule(), nullptr));
    if (!window_) rt::Raise(rt::err::kOutOfMemory);
    SetWindowLongPtrW(Hwnd(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Drawn once while the library is loaded; every load of a form shows
    // the same two.
    static const Icon bigIcon = MakeIcon(GetSystemMetrics(SM_CXICON));
    static const Icon smallIcon = MakeIcon(GetSystemMetrics(SM_CXSMICON));
    SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));
    SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));

    // Created in tab order, which is also the order the dialog keys follow.
    std::vector<const host::ControlDesign*> order;
    for (const auto& c : d.controls) order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->tabIndex < b->tabIndex; });
    HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    UINT nextId = kFirstControlId;
    for (const host::ControlDesign* c : order) {
      if (c->kind == host::ControlKind::kListView) {
        HWND h = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                     LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                                 0, 0, 0, 0, Hwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nextId++)),
                                 ThisModule(), nullptr);
        if (!h) rt::Raise(rt::err::kOutOfMemory);
        SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        if (!c->font.name.empty()) {
          LOGFONTW lf = {};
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
        UINT id = c->isDefault ? IDOK : c->isCancel ? IDCANCEL : nextId++;
        HWND h = CreateWindowExW(0, WC_BUTTONW, Wide(c->caption).c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                     (c->isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                 0, 0, 0, 0, Hwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 ThisModule(), nullptr);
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
        if (code != BN_CLICKED) break;
        const ButtonInfo* b = ButtonById(id);
        if (!b && id == IDCANCEL) {  // Esc without a cancel button does nothing
          return 0;
        }
        if (b) form_.Click(b->name);
        return 0;
      }
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (!list_ || hdr->hwndFrom != list_->Hwnd()) break;
        if (hdr->code == LVN_GETDISPINFOW) {
          list_->GetDispInfo(reinterpret_cast<NMLVDISPINFOW*>(lp));
          return 0;
        }
        if (hdr->code == LVN_ODFINDITEMW) return list_->FindItem(reinterpret_cast<NMLVFINDITEMW*>(lp));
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
        host.Unload(form);
        return 0;
      }
      default:
        break;
    }
    return DefWindowProcW(Hwnd(), msg, wp, lp);
  }

  friend class Host;
  Host& host_;
  host::Form& form_;
  Font font_;      // the list's, kept while the window lives
  OwnedWindow window_;  // children go with it
  std::vector<ButtonInfo> buttons_;
  std::unique_ptr<OwnerDataList> list_;
  std::string listName_;
  std::vector<HWND> tabOrder_;
};

// -------------------------------------------------------------------- Host

std::shared_ptr<Host> Host::ForThisThread() {
  DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> hold(g_hostsLock);
    if (auto existing = g_hosts[thread].lock()) return existing;
  }
  // Only this thread makes its own host, so nobody races for the entry.
  auto made = std::make_shared<Host>();
  std::lock_guard<std::mutex> hold(g_hostsLock);
  g_hosts[thread] = made;
  return made;
}

Host::Host() {
  // The window class lives while any host does: a library unloaded and
  // loaded again must not find a class whose procedure it no longer has.
  bool first;
  {
    std::lock_guard<std::mutex> hold(g_hostsLock);
    first = g_liveHosts++ == 0;
  }
  if (first) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    {
      ActivationContext ctx;
      InitCommonControlsEx(&icc);
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormWindow::Proc;
    wc.hInstance = ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
  }
  owner_.Reset(CreateWindowExW(0, kFormClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ThisModule(), nullptr));
}

Host::~Host() {
  forms_.Clear();
  owner_.Reset();
  std::lock_guard<std::mutex> hold(g_hostsLock);
  auto it = g_hosts.find(GetCurrentThreadId());
  if (it != g_hosts.end() && it->second.expired()) g_hosts.erase(it);
  if (--g_liveHosts == 0) UnregisterClassW(kFormClass, ThisModule());
}

void Host::MsgBox(const rt::Text& prompt, rt::Int16 style) {
  // Owned by the window the user works in, which it disables while it is up.
  MessageBoxW(MessageOwner(), Wide(prompt).c_str(), ApplicationName().c_str(), static_cast<UINT>(style));
}

HWND Host::MessageOwner() const {
  // The dialog while it is up, otherwise the application's active window;
  // an application that is not in front has none, so then its first
  // visible, enabled top-level window of this thread.
  if (HWND active = GetActiveWindow()) return active;
  WindowSearch search{owner_.Get(), nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindUsable, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

host::Form& Host::SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
  return forms_.Shared(key, make);
}

HWND Host::WindowOf(const host::Form& form) const {
  FormWindow* window = forms_.WindowOf(form);
  return window ? window->Hwnd() : nullptr;
}

void Host::Load(host::Form& form) {
  forms_.Load(form, [&] { return std::make_unique<FormWindow>(*this, form, owner_.Get()); });
}

void Host::Show(host::Form& form, rt::Int16 style) {
  if (!WindowOf(form)) Load(form);
  FormWindow* window = forms_.WindowOf(form);
  HWND hwnd = window->Hwnd();
  if (OwnerDataList* list = window->ListControl()) {
    list->Sync(false);
    list->SelectFirstRow();
    list->PrepareFirstPaint();
  }
  window->Centre();

  // A modal form disables the thread's other windows while it is up.
  std::vector<HWND> disabled;
  if (style == host::kModal) {
    std::pair<HWND, std::vector<HWND>*> walk(hwnd, &disabled);
    EnumThreadWindows(GetCurrentThreadId(), DisableOther,
        reinterpret_cast<LPARAM>(&walk));
  }
  struct Restore {
    std::vector<HWND>& windows;
    ~Restore() {
      for (HWND h : windows)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    }
  } restore{disabled};

  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  if (HWND first = window->FirstTabStop()) SetFocus(first);
  form.Form_Activate();
  if (style != host::kModal) return;

  MSG msg;
  while (WindowOf(form) && IsWindowVisible(hwnd)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    FormWindow* shown = forms_.WindowOf(form);
    OwnerDataList* list = shown ? shown->ListControl() : nullptr;
    if (list && msg.hwnd == list->Hwnd() && msg.message == WM_KEYDOWN) {
      // The list's KeyDown event comes first, with the key and the shift
      // state; a handler that ends the dialog takes the key.
      rt::Int16 key = static_cast<rt::Int16>(msg.wParam);
      rt::Int16 shift = static_cast<rt::Int16>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                                               (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                                               (GetKeyState(VK_MENU) < 0 ? 4 : 0));
      form.KeyDown(shown->listName_, key, shift);
      if (pending_) break;
      if (!WindowOf(form) || !IsWindowVisible(hwnd)) break;
    }
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (pending_) break;
  }
  if (pending_) {
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
}

void Host::Unload(host::Form& form) {
  forms_.Unload(form, [](std::unique_ptr<FormWindow> gone) {
    gone.reset();
    FormWindow::WakeModalLoop();
  });
}

}  // namespace win32
