#include "platform/terminal/terminal_host.h"

#include "platform/terminal/key_names.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "platform/terminal/cells.h"
#include "platform/terminal/draw.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/message_box.h"

namespace terminal {

namespace {

constexpr int kEsc = 27;
constexpr int kTab = '\t';
constexpr int kDelete = 0x7F;
constexpr int kCtrlH = 0x08;
constexpr int kFirstPrintable = 0x20;

// Virtual key codes that the list's KeyDown handler sees.
constexpr rt::Int16 kVkEnter = 13;
// Control characters of the filter's editing keys.
constexpr int kCtrlA = 0x01;
constexpr int kCtrlE = 0x05;
constexpr int kCtrlU = 0x15;
constexpr int kCtrlW = 0x17;
constexpr rt::Int16 kVkEscape = 27;
constexpr int kVkPageUp = 33, kVkPageDown = 34, kVkEnd = 35, kVkHome = 36;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
constexpr rt::Int16 kShiftMask = 1;

// A press on the close box, told apart from any control's name.
constexpr char kCloseBoxPress[] = "\x01close";

char32_t Lower(char32_t c) { return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))); }

// A character that the focused list's filter takes as typed.
bool TypesText(const Input& in) {
  return in.kind == Input::Kind::kChar && !in.alt && in.code >= kFirstPrintable && in.code != kDelete;
}

// The virtual key code (and Shift) that the list's KeyDown handler sees
// for a key; 0 for none.
int VirtualKey(const Input& in, rt::Int16& shift) {
  shift = 0;
  if (in.kind != Input::Kind::kChar) {
    switch (in.code) {
      case KEY_UP: return kVkUp;
      case KEY_DOWN: return kVkDown;
      case KEY_LEFT: return kVkLeft;
      case KEY_RIGHT: return kVkRight;
      case KEY_PPAGE: return kVkPageUp;
      case KEY_NPAGE: return kVkPageDown;
      case KEY_HOME: return kVkHome;
      case KEY_END: return kVkEnd;
      default: return 0;
    }
  }
  if (in.code >= 'a' && in.code <= 'z') return in.code - 'a' + 'A';
  if (in.code >= 'A' && in.code <= 'Z') {
    shift = kShiftMask;
    return in.code;
  }
  if ((in.code >= '0' && in.code <= '9') || in.code == ' ') return in.code;
  return 0;
}

bool IsBackspace(const Input& in) {
  return (in.kind == Input::Kind::kKey && in.code == KEY_BACKSPACE) ||
         (in.kind == Input::Kind::kChar && !in.alt && (in.code == kDelete || in.code == kCtrlH));
}

}  // namespace

// ----------------------------------------------------------------- Button

Button::Button(const host::ControlDesign& d) : Geometry(d.left, d.top, d.width, d.height), design(d) {
  for (std::size_t i = 0; i < d.caption.size(); ++i) {
    if (d.caption[i] == u'&' && i + 1 < d.caption.size()) {
      ++i;  // "&&" is a plain "&"
      if (d.caption[i] != u'&' && accessIndex < 0) accessIndex = static_cast<int>(label.size());
    }
    label.push_back(d.caption[i]);
  }
}

char32_t Button::AccessKey() const {
  if (accessIndex < 0) return 0;
  return Lower(label[static_cast<std::size_t>(accessIndex)]);
}

namespace {

void DrawButton(const Button& b, const Rect& r, bool focused, bool isDefault) {
  if (r.w <= 0 || r.h <= 0) return;
  const int labelCells = CellWidth(b.label);
  const Style style = focused ? kReverse : (isDefault ? kBold : kPlain);
  std::wstring text;
  int labelAt;
  if (r.w >= labelCells + 2) {
    int inner = r.w - 2;
    int left = (inner - labelCells) / 2;
    text = L"[" + std::wstring(static_cast<std::size_t>(left), L' ') + FitUtf16(b.label, inner - left) + L"]";
    labelAt = 1 + left;
  } else {
    text = FitUtf16(b.label, r.w);
    labelAt = 0;
  }
  const int y = r.y + (r.h - 1) / 2;
  Put(y, r.x, text, style);
  if (b.accessIndex >= 0) {
    const rt::Text before = b.label.substr(0, static_cast<std::size_t>(b.accessIndex));
    const int at = labelAt + CellWidth(before);
    const rt::Text key = b.label.substr(static_cast<std::size_t>(b.accessIndex), 1);
    if (at + CellWidth(key) <= r.w) Put(y, r.x + at, FitUtf16(key, CellWidth(key)), style | kUnderline);
  }
}

}  // namespace

// -------------------------------------------------------------------- Host

Host::Host(host::DataAccess& data, Options options)
    : data_(data),
      options_(std::move(options)),
      screen_(Screen::Device{options_.device, options_.in, options_.out, options_.term, options_.inlineRows,
                             options_.takeOverSignals}),
      input_(screen_) {}

Host::~Host() { Close(); }

void Host::Open() { screen_.Open(); }
void Host::Close() { screen_.Release(); }

void Host::ReleaseIfIdle() {
  if (boxes_.empty() && !forms_.AnyLoaded()) Close();
}

void Host::PushKey(int code, bool isKey) {
  Input in;
  in.kind = isKey ? Input::Kind::kKey : Input::Kind::kChar;
  in.code = code;
  input_.Push(in);
}

const Window* Host::TopWindow() const {
  if (!boxes_.empty()) return nullptr;
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

// ---- drawing

void Host::DrawWindow(Window& w, bool active) {
  Window::Layout& L = w.layout;
  const int cols = ScreenColumns(), rows = ScreenRows();
  const int wantW = std::max(2, ColumnsOf(w.Width())), wantH = std::max(2, RowsOf(w.Height()));
  const int cw = options_.fillTerminal ? cols : std::min(wantW, cols);
  const int ch = options_.fillTerminal ? rows : std::min(wantH, rows);
  L.outer = {(cols - cw) / 2, (rows - ch) / 2, cw, ch};
  L.inner = {L.outer.x + 1, L.outer.y + 1, std::max(0, cw - 2), std::max(0, ch - 2)};
  DrawFrame(L.outer, w.Caption(), &L.closeBox);

  // Room gained (filling the terminal) goes to the lists, and the other
  // controls move with the bottom right corner. Room lost (cut to the
  // terminal) is taken from the lists, and the other controls move
  // together, as far as it takes to bring the farthest of them into view,
  // so that their arrangement stays.
  const int growW = std::max(0, cw - wantW), growH = std::max(0, ch - wantH);
  const int cutW = std::max(0, wantW - cw), cutH = std::max(0, wantH - ch);
  L.controls.clear();
  std::map<std::string, Rect, std::less<>> cells;
  int farRight = 0, farBottom = 0;
  for (const std::string& name : w.TabOrder()) {
    const host::ControlGeometry& g = w.Control(name);
    Rect r{ColumnsOf(g.Left()), RowsOf(g.Top()), ColumnsOf(g.Width()), RowsOf(g.Height())};
    if (w.FindList(name) != nullptr) {
      r.w += growW;
      r.h = std::max(std::min(r.h, 2), r.h - cutH) + growH;
    } else {
      r.x += growW;
      r.y += growH;
      r.h = std::max(1, r.h);
      farRight = std::max(farRight, r.x + r.w);
      farBottom = std::max(farBottom, r.y + r.h);
    }
    cells[name] = r;
  }
  const int dx = cutW > 0 ? std::min(cutW, std::max(0, farRight - L.inner.w)) : 0;
  const int dy = cutH > 0 ? std::min(cutH, std::max(0, farBottom - L.inner.h)) : 0;
  for (auto& [name, r] : cells) {
    if (w.FindList(name) == nullptr) {
      r.x = std::max(0, r.x - dx);
      r.y = std::max(0, r.y - dy);
    }
    L.controls[name] = Intersect({r.x + L.inner.x, r.y + L.inner.y, r.w, r.h}, L.inner);
  }
  const bool buttonFocused = w.FindButton(w.focus) != nullptr;
  L.lists.clear();
  for (const std::string& name : w.TabOrder()) {
    const Rect& r = L.controls[name];
    if (List* list = w.FindList(name)) {
      ListLook look;
      look.focused = active && w.focus == name;
      look.fitColumns = options_.fitColumns;
      look.notice = &notice_;
      L.lists[name] = DrawList(*list, r, look);
      // The first list's filter line is the frame's bottom edge.
      if (L.lists.size() == 1 && L.outer.h >= 3)
        DrawFilterLine(*list, {L.outer.x + 1, L.outer.y + L.outer.h - 1, L.outer.w - 2, 1}, L.lists[name]);
    } else if (Button* b = w.FindButton(name)) {
      DrawButton(*b, r, active && w.focus == name, active && !buttonFocused && b->design.isDefault);
    }
  }
}

void Host::Draw() {
  ClearScreen();
  const Window* top = TopWindow();
  for (Window* w : shown_)
    if (w->Visible()) DrawWindow(*w, w == top);
  if (!boxes_.empty()) boxes_.back()->Draw(options_.messageTitle);
  ShowScreen();
  // Once the screen is set up, after its first output.
  screen_.SetMouseReports(true);
  screen_.SetBracketedPaste(true);
  if (onFrame) onFrame();
}

// ---- the contract

void Host::MsgBox(const rt::Text& prompt, rt::Int16 style) {
  screen_.Take();
  MessageBox box(prompt, style);
  {
    boxes_.push_back(&box);
    struct Pop {
      Host& h;
      ~Pop() { h.boxes_.pop_back(); }
    } pop{*this};
    for (;;) {
      Draw();
      if (box.Take(input_.Read())) break;
    }
  }
  ReleaseIfIdle();
}

host::Form& Host::SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
  return forms_.Shared(key, make);
}

void Host::Load(host::Form& form) {
  forms_.Load(form, [&] { return std::make_unique<Window>(form, form.Design()); });
}

void Host::Unload(host::Form& form) {
  const bool gone = forms_.Unload(form, [&](std::unique_ptr<Window> w) {
    shown_.erase(std::remove(shown_.begin(), shown_.end(), w.get()), shown_.end());
  });
  if (gone) ReleaseIfIdle();
}

bool Host::StillShown(const host::Form& form) const {
  const Window* w = WindowOf(form);
  return w != nullptr && w->Visible();
}

void Host::Show(host::Form& form, rt::Int16 style) {
  if (WindowOf(form) == nullptr) Load(form);
  Window* w = WindowOf(form);
  if (w == nullptr) return;
  w->SetVisible(true);
  if (std::find(shown_.begin(), shown_.end(), w) == shown_.end()) shown_.push_back(w);
  if (!w->TabOrder().empty()) w->focus = w->TabOrder().front();
  // The first row starts selected, so that Enter alone picks it.
  for (const std::string& name : w->TabOrder())
    if (List* l = w->FindList(name))
      if (l->Selected() < 0) l->SelectFirst();
  pressed_.clear();
  dragging_.clear();
  lastListPressRow_ = -2;
  form.Form_Activate();
  if (style != host::kModal) return;  // drawn with the next modal wait

  struct Cleanup {
    Host& h;
    host::Form& f;
    ~Cleanup() {
      if (Window* w = h.WindowOf(f); w != nullptr && !w->Visible())
        h.shown_.erase(std::remove(h.shown_.begin(), h.shown_.end(), w), h.shown_.end());
      h.ReleaseIfIdle();
    }
  } cleanup{*this, form};
  if (!StillShown(form)) return;
  screen_.ClearEndingSignal();
  screen_.Take();
  endingKey_.clear();
  // The first list, looked up afresh each time: a handler may unload the form.
  auto firstList = [&]() -> List* {
    Window* shown = WindowOf(form);
    if (shown == nullptr) return nullptr;
    for (const std::string& name : shown->TabOrder())
      if (List* l = shown->FindList(name)) return l;
    return nullptr;
  };
  if (List* l = firstList(); l != nullptr && !options_.initialFilter.empty()) l->SetFilter(options_.initialFilter);
  // The search thread lives while the dialog is up: the program's source
  // is its own again once the pick is made.
  struct EndSearch {
    Host& h;
    ~EndSearch() { h.EndSourceSearch(); }
  } endSearch{*this};
  if (options_.sourceSearch != nullptr && !foundShown_) {
    search_ = std::make_unique<BackgroundSearch>(*options_.sourceSearch, options_.searchDeadlines);
    ownNotice_ = notice_;
    searchedFilter_.clear();
    searchedSort_ = {};
    input_.wake = [this] { return search_ != nullptr && search_->Ready(); };
    input_.wakeFd = search_->ReadyFd();
  }
  auto noteFilter = [&] {
    List* l = firstList();
    if (l == nullptr) return;
    lastFilter_ = l->Filter();
    if (search_ == nullptr) return;
    if (search_->Ready()) TakeSourceRows(*l);
    if (l->Filter() != searchedFilter_ || SearchSort{l->SortColumn(), l->SortReversed()} != searchedSort_)
      SourceFilterChanged(*l);
  };
  lastFilter_.clear();
  bool prepared = false;
  while (StillShown(form)) {
    // Rows found and a changed filter first, so that the frame shows them.
    noteFilter();
    Draw();
    if (!prepared) {
      // Once the dialog is on the screen, while the user has yet to type:
      // the filter's index, so that the first keystroke costs no more than
      // the next ones.
      prepared = true;
      if (Window* shown = WindowOf(form))
        for (const std::string& name : shown->TabOrder())
          if (List* l = shown->FindList(name)) l->PrepareFilter();
    }
    // kNone: back from a suspension, or rows found: drawn anew.
    TakeInput(form, input_.Read());
  }
  if (List* l = firstList()) lastFilter_ = l->Filter();
}

// ---- input

void Host::MoveFocus(Window& w, int step) {
  const auto& order = w.TabOrder();
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), w.focus);
  const int n = static_cast<int>(order.size());
  const int i = it == order.end() ? 0 : static_cast<int>(it - order.begin());
  w.focus = order[static_cast<std::size_t>(((i + step) % n + n) % n)];
}

void Host::ClickButton(host::Form& form, const std::string& name) {
  if (Window* w = WindowOf(form)) w->focus = name;
  form.Click(name);
}

void Host::Dispatch(host::Form& form, const Input& in) {
  Window* w = WindowOf(form);
  if (w == nullptr) return;
  if (in.kind == Input::Kind::kMouse) {
    DispatchMouse(form, in);
    return;
  }
  if (in.kind == Input::Kind::kPaste) {
    // What is pasted is text for the focused list's filter, not keys: no
    // event of the form's, whatever characters it holds.
    if (List* list = w->FindList(w->focus)) list->InsertFilter(in.text);
    return;
  }
  const bool isChar = in.kind == Input::Kind::kChar;
  const bool enter =
      (isChar && !in.alt && (in.code == '\r' || in.code == '\n')) || (!isChar && in.code == KEY_ENTER);
  const bool esc = isChar && !in.alt && in.code == kEsc;
  List* list = w->FindList(w->focus);

  // A key the caller named picks as Enter does, and is remembered.
  bool expected = false;
  if (!options_.expectKeys.empty() && in.kind != Input::Kind::kMouse) {
    const std::string name = KeyName(in);
    expected = !name.empty() && std::find(options_.expectKeys.begin(), options_.expectKeys.end(), name) !=
                                    options_.expectKeys.end();
    if (expected) endingKey_ = name;
  }
  // Enter while the filter hides every row has nothing to pick: it does
  // nothing, so that the user can go on typing (OK itself still says so),
  // or cancels for a caller that asked for it.
  if ((enter || expected) && list != nullptr && !list->Filter().empty() && list->Shown() == 0) {
    if (options_.enterWithoutMatchCancels) {
      if (Button* cancel = w->MarkedButton(false)) ClickButton(form, cancel->design.name);
    } else {
      endingKey_.clear();
    }
    return;
  }
  if (expected) {
    if (Button* ok = w->MarkedButton(true)) ClickButton(form, ok->design.name);
    return;
  }
  if (enter || esc) {
    // The focused list sees the key first; if the form is still up, the
    // focused button (Enter) or the marked one takes it.
    if (list != nullptr) {
      rt::Int16 key = enter ? kVkEnter : kVkEscape, shift = 0;
      form.KeyDown(list->design.name, key, shift);
    }
    if (!StillShown(form)) return;
    w = WindowOf(form);
    Button* target = nullptr;
    if (enter) {
      target = w->FindButton(w->focus);
      if (target == nullptr) target = w->MarkedButton(true);
    } else {
      target = w->MarkedButton(false);
    }
    if (target != nullptr) ClickButton(form, target->design.name);
    return;
  }
  if (isChar && in.code == kTab && !in.alt) {
    MoveFocus(*w, 1);
    return;
  }
  if (!isChar && in.code == KEY_BTAB) {
    MoveFocus(*w, -1);
    return;
  }
  if (isChar && in.alt && in.code >= '1' && in.code <= '9') {
    // Alt and a digit sort the focused list (or the first) by that visible column.
    List* target = list;
    for (const std::string& name : w->TabOrder())
      if (target == nullptr) target = w->FindList(name);
    if (target != nullptr) {
      const std::vector<std::int32_t> visible = target->VisibleColumns();
      const std::size_t k = static_cast<std::size_t>(in.code - '1');
      if (k < visible.size()) target->SortBy(visible[k]);
    }
    return;
  }
  if (isChar && (in.alt || list == nullptr)) {
    // Access keys: with Alt anywhere, alone where no list takes letters.
    const char32_t c = Lower(static_cast<char32_t>(in.code));
    for (const std::string& name : w->TabOrder())
      if (Button* b = w->FindButton(name); b != nullptr && b->AccessKey() == c) {
        ClickButton(form, name);
        return;
      }
    if (in.alt) return;
  }
  if (list != nullptr) {
    ListKey(form, *list, in);
    return;
  }
  // A button has the focus.
  if (isChar && in.code == ' ') {
    ClickButton(form, w->focus);
  } else if (!isChar && (in.code == KEY_LEFT || in.code == KEY_UP)) {
    MoveFocus(*w, -1);
  } else if (!isChar && (in.code == KEY_RIGHT || in.code == KEY_DOWN)) {
    MoveFocus(*w, 1);
  }
}

bool Host::ListKeyDown(host::Form& form, List& list, const Input& in) {
  rt::Int16 shift = 0;
  const int vk = VirtualKey(in, shift);
  if (vk == 0) return true;
  rt::Int16 key = static_cast<rt::Int16>(vk);
  form.KeyDown(list.design.name, key, shift);
  // A handler that clears the key code keeps the list from acting on it.
  return StillShown(form) && key != 0;
}

void Host::TakeInput(host::Form& form, Input in) {
  for (;;) {
    // The terminal is back already: the dialog ends as its close box ends it.
    if (in.kind == Input::Kind::kSignal) {
      Unload(form);
      // A form that refuses to unload is still not shown on a terminal
      // that is no longer taken.
      if (Window* w = WindowOf(form)) w->SetVisible(false);
      return;
    }
    if (TypesText(in)) TypeText(form, in);
    else if (in.kind != Input::Kind::kNone) Dispatch(form, in);
    if (!StillShown(form)) return;
    std::optional<Input> next = input_.ReadWaiting();
    if (!next) return;
    in = std::move(*next);
  }
}

void Host::TypeText(host::Form& form, const Input& first) {
  Window* w = WindowOf(form);
  List* list = w != nullptr ? w->FindList(w->focus) : nullptr;
  if (list == nullptr) {
    Dispatch(form, first);
    return;
  }
  // Looked up again after each handler, which may unload the form.
  const std::string name = list->design.name;
  auto target = [&]() -> List* {
    Window* shown = WindowOf(form);
    return shown != nullptr ? shown->FindList(name) : nullptr;
  };
  std::u32string typed;
  for (std::optional<Input> in = first; in; in = input_.ReadWaiting()) {
    if (!TypesText(*in)) {
      input_.Unread(*in);
      break;
    }
    const bool acts = ListKeyDown(form, *list, *in);
    list = target();
    if (list == nullptr) return;
    if (acts) typed.push_back(static_cast<char32_t>(in->code));
    if (!StillShown(form)) break;
  }
  list->InsertFilter(typed);
}

void Host::ListKey(host::Form& form, List& list, const Input& in) {
  const bool isChar = in.kind == Input::Kind::kChar;
  if (!ListKeyDown(form, list, in)) return;
  if (IsBackspace(in)) {
    list.BackspaceFilter();
    return;
  }
  // The line-editing keys of a shell: Ctrl+A and Ctrl+E to the start and
  // the end, Ctrl+U takes back what is before the cursor, Ctrl+W the word
  // before it.
  if (isChar && !in.alt) {
    switch (in.code) {
      case kCtrlA: list.MoveFilterCursor(0); return;
      case kCtrlE: list.MoveFilterCursor(list.Filter().size()); return;
      case kCtrlU: list.DeleteFilterToStart(); return;
      case kCtrlW: list.DeleteFilterWordBefore(); return;
      default: break;
    }
  }
  if (!isChar) {
    switch (in.code) {
      case KEY_UP: list.MoveSelection(-1); break;
      case KEY_DOWN: list.MoveSelection(1); break;
      case KEY_PPAGE: list.MoveSelection(-list.Page()); break;
      case KEY_NPAGE: list.MoveSelection(list.Page()); break;
      case KEY_HOME: list.SelectFirst(); break;
      case KEY_END: list.SelectLast(); break;
      case KEY_LEFT: list.ScrollSideways(-1); break;
      case KEY_RIGHT: list.ScrollSideways(1); break;
      default: break;
    }
    return;
  }
  // What is typed filters the list.
  if (in.code >= kFirstPrintable && in.code != kDelete) list.TypeFilter(static_cast<char32_t>(in.code));
}

void Host::ListPress(host::Form& form, Window& w, const std::string& name, List& list, const Input& in) {
  w.focus = name;
  auto it = w.layout.lists.find(name);
  if (it == w.layout.lists.end()) return;
  const ListLayout& L = it->second;
  if (L.header.Contains(in.mx, in.my)) {
    // A header sorts by its column; again, the other way.
    const std::int32_t column = ColumnAt(L, list, in.mx);
    if (column >= 0) list.SortBy(column);
    lastListPressRow_ = -2;
    return;
  }
  if (L.bar.Contains(in.mx, in.my)) {
    // The thumb comes to the mouse, and follows it while the button is held.
    list.ScrollTo(TopForBar(L, list, in.my));
    dragging_ = name;
    lastListPressRow_ = -2;
    return;
  }
  if (!L.rows.Contains(in.mx, in.my)) return;
  const std::int32_t hit = list.RowAt(list.TopAt() + (in.my - L.rows.y));
  if (hit >= 0) list.Select(hit);
  const auto now = std::chrono::steady_clock::now();
  if (lastListPressRow_ == hit && now - lastListPress_ <= kDoubleClickTime) {
    lastListPressRow_ = -2;
    form.DblClick(name);
  } else {
    lastListPress_ = now;
    lastListPressRow_ = hit;
  }
}

void Host::DispatchMouse(host::Form& form, const Input& in) {
  Window* w = WindowOf(form);
  if (w == nullptr) return;
  const Window::Layout& L = w->layout;
  if (in.mouse == Input::Mouse::kWheelUp || in.mouse == Input::Mouse::kWheelDown) {
    const int step = in.mouse == Input::Mouse::kWheelUp ? -kWheelRows : kWheelRows;
    for (const auto& [name, r] : L.controls)
      if (List* l = w->FindList(name); l != nullptr && r.Contains(in.mx, in.my)) l->Scroll(step);
    return;
  }
  if (in.mouse == Input::Mouse::kDrag) {
    if (List* l = w->FindList(dragging_)) {
      auto it = L.lists.find(dragging_);
      if (it != L.lists.end()) l->ScrollTo(TopForBar(it->second, *l, in.my));
    }
    return;
  }
  if (in.mouse == Input::Mouse::kPress) {
    pressed_.clear();
    dragging_.clear();
    if (L.closeBox.Contains(in.mx, in.my)) {
      pressed_ = kCloseBoxPress;
      return;
    }
    for (const auto& [name, r] : L.controls) {
      if (!r.Contains(in.mx, in.my)) continue;
      if (List* l = w->FindList(name)) {
        ListPress(form, *w, name, *l, in);
        return;
      }
      if (w->FindButton(name) != nullptr) {
        w->focus = name;
        pressed_ = name;
      }
      return;
    }
    return;
  }
  if (in.mouse == Input::Mouse::kRelease) {
    dragging_.clear();
    const std::string p = pressed_;
    pressed_.clear();
    if (p == kCloseBoxPress) {
      if (L.closeBox.Contains(in.mx, in.my)) Unload(form);
      return;
    }
    auto it = L.controls.find(p);
    if (it != L.controls.end() && it->second.Contains(in.mx, in.my) && w->FindButton(p) != nullptr)
      ClickButton(form, p);
  }
}

}  // namespace terminal
