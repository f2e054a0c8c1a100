#include "platform/terminal/terminal_host.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <cwctype>

#include <unistd.h>

#include "platform/terminal/cells.h"
#include "platform/terminal/term_check.h"

namespace terminal {

namespace {

// ----------------------------------------------------------------- signals
// The handler only notes the signal; the waiting loops give the screen back
// and then end the program with it, outside the handler.
volatile std::sig_atomic_t g_signal = 0;
extern "C" void NoteSignal(int s) { g_signal = s; }
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_caught[kSignalCount] = {};

void CatchSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    // A signal that the caller ignores stays ignored (nohup, for one).
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns at once
    sigaction(kSignals[i], &sa, &g_previous[i]);
    g_caught[i] = true;
  }
}

void ReleaseSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (g_caught[i]) {
      sigaction(kSignals[i], &g_previous[i], nullptr);
      g_caught[i] = false;
    }
}

// The host that holds the screen, so that exit() gives it back too.
Host* g_holder = nullptr;
bool g_atexit = false;
void ReleaseAtExit() {
  if (g_holder != nullptr) g_holder->Close();
}

// ------------------------------------------------------------------ drawing
void Put(int y, int x, const std::wstring& s, attr_t attr = A_NORMAL) {
  if (s.empty()) return;
  attr_set(attr, 0, nullptr);
  mvaddnwstr(y, x, s.c_str(), static_cast<int>(s.size()));
  attr_set(A_NORMAL, 0, nullptr);
}

void Blank(int y, int x, int n, attr_t attr = A_NORMAL) {
  if (n > 0) Put(y, x, std::wstring(static_cast<std::size_t>(n), L' '), attr);
}

// Cuts `r` to `clip`.
Rect Intersect(const Rect& r, const Rect& clip) {
  int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  int x1 = std::min(r.x + r.w, clip.x + clip.w), y1 = std::min(r.y + r.h, clip.y + clip.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// A prompt broken into lines of at most `width` cells, at blanks where it can.
std::vector<rt::Text> Wrap(const rt::Text& prompt, int width) {
  std::vector<rt::Text> lines;
  rt::Text para;
  auto flush = [&](const rt::Text& p) {
    rt::Text line, word;
    auto putWord = [&] {
      while (!word.empty()) {
        rt::Text candidate = line.empty() ? word : line + u" " + word;
        if (CellWidth(candidate) <= width) {
          line = candidate;
          word.clear();
        } else if (!line.empty()) {
          lines.push_back(line);
          line.clear();
        } else {
          // A word longer than a line is cut where the line ends.
          std::size_t n = 1;
          while (n < word.size() && CellWidth(word.substr(0, n + 1)) <= width) ++n;
          lines.push_back(word.substr(0, n));
          word.erase(0, n);
        }
      }
    };
    for (char16_t c : p) {
      if (c == u' ' || c == u'\t') putWord();
      else word.push_back(c);
    }
    putWord();
    lines.push_back(line);
  };
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    char16_t c = prompt[i];
    if (c == u'\r' && i + 1 < prompt.size() && prompt[i + 1] == u'\n') continue;
    if (c == u'\n' || c == u'\r') {
      flush(para);
      para.clear();
    } else {
      para.push_back(c);
    }
  }
  flush(para);
  return lines;
}

char32_t Lower(char32_t c) { return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))); }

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

// -------------------------------------------------------------------- List

void List::ListItemsClear() {
  StoredList::ListItemsClear();
  top_ = 0;
}

void List::KeepInView() {
  if (selected_ >= 0) {
    if (selected_ < top_) top_ = selected_;
    else if (selected_ >= top_ + page_) top_ = selected_ - page_ + 1;
  }
  Scroll(0);
}

void List::Select(std::int32_t row) {
  StoredList::Select(row);
  KeepInView();
}

void List::SetPage(int rows) {
  rows = std::max(1, rows);
  if (rows == page_) {
    Scroll(0);
    return;
  }
  // A new size (the terminal was resized): the selection stays in view.
  page_ = rows;
  KeepInView();
}

void List::MoveSelection(std::int32_t delta) {
  if (RowCount() == 0) return;
  if (selected_ < 0) {
    Select(0);
    return;
  }
  std::int64_t to = std::int64_t{selected_} + delta;
  Select(static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, RowCount() - 1)));
}

void List::Scroll(std::int32_t delta) {
  std::int64_t last = std::max<std::int64_t>(0, std::int64_t{RowCount()} - page_);
  top_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{top_} + delta, 0, last));
}

bool List::StartsWith(std::int32_t row, const std::u32string& prefix) const {
  std::u32string head = CodePointsUtf8(CellUtf8(row, 0), prefix.size());
  if (head.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(head[i]) != prefix[i]) return false;
  return true;
}

void List::TypeAhead(char32_t c, Clock::time_point now) {
  if (now - lastTyped_ > kTypeAheadTime) typed_.clear();
  lastTyped_ = now;
  typed_.push_back(Lower(c));
  const std::int32_t n = RowCount();
  if (n == 0) return;
  const bool oneLetter = std::all_of(typed_.begin(), typed_.end(), [&](char32_t t) { return t == typed_[0]; });
  const std::u32string prefix = oneLetter ? typed_.substr(0, 1) : typed_;
  // A new search, or the same letter again, starts after the selected row;
  // a longer prefix may still match the selected row itself.
  std::int32_t start = selected_ < 0 ? 0 : (oneLetter ? selected_ + 1 : selected_);
  for (std::int32_t k = 0; k < n; ++k) {
    std::int32_t row = static_cast<std::int32_t>((std::int64_t{start} + k) % n);
    if (StartsWith(row, prefix)) {
      Select(row);
      return;
    }
  }
}

// -------------------------------------------------------------------- Host

Host::Host(host::DataAccess& data, Options options) : data_(data), options_(std::move(options)) {}

Host::~Host() {
  Close();
  for (auto& [form, window] : windows_) const_cast<host::Form*>(form)->AttachWindow(nullptr);
  if (screen_ != nullptr) {
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
  }
  if (ownStreams_) {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }
}

void Host::Open() {
  if (in_ != nullptr) return;
  if (options_.in != nullptr && options_.out != nullptr) {
    in_ = options_.in;
    out_ = options_.out;
  } else {
    std::FILE* in = std::fopen(options_.device.c_str(), "r");
    std::FILE* out = in == nullptr ? nullptr : std::fopen(options_.device.c_str(), "w");
    if (out == nullptr) {
      const int e = errno;
      if (in != nullptr) std::fclose(in);
      throw rt::Error(0, rt::FromUtf8("cannot open the terminal " + options_.device + ": " + std::strerror(e)));
    }
    in_ = in;
    out_ = out;
    ownStreams_ = true;
  }
  std::string problem = CheckTerminalType(options_.term, fileno(out_));
  if (!problem.empty()) {
    if (ownStreams_) {
      std::fclose(in_);
      std::fclose(out_);
      ownStreams_ = false;
    }
    in_ = out_ = nullptr;
    throw rt::Error(0, rt::FromUtf8(problem));
  }
}

void Host::TakeScreen() {
  if (active_) return;
  Open();
  CatchSignals();
  if (screen_ == nullptr) {
    const char* type = options_.term.empty() ? nullptr : options_.term.c_str();
    SCREEN* s = newterm(type, out_, in_);
    if (s == nullptr) {
      ReleaseSignals();
      throw rt::Error(0, u"cannot use the terminal");
    }
    screen_ = s;
    set_term(s);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    wtimeout(stdscr, 100);
    if (char* bound = keybound(KEY_MOUSE, 0)) {
      mouseKeyIsSgr_ = std::strchr(bound, '<') != nullptr;
      std::free(bound);
    }
  } else {
    set_term(static_cast<SCREEN*>(screen_));
    reset_prog_mode();
    clearok(curscr, TRUE);
  }
  curs_set(0);
  active_ = true;
  g_holder = this;
  if (!g_atexit) {
    std::atexit(ReleaseAtExit);
    g_atexit = true;
  }
}

void Host::Close() {
  if (!active_) return;
  set_term(static_cast<SCREEN*>(screen_));
  SetMouseReports(false);
  curs_set(1);
  endwin();
  std::fflush(out_);
  active_ = false;
  if (g_holder == this) g_holder = nullptr;
  ReleaseSignals();
}

void Host::ReleaseIfIdle() {
  if (boxes_.empty() && windows_.empty()) Close();
}

bool Host::CheckSignal() {
  const int s = g_signal;
  if (s == 0) return false;
  g_signal = 0;
  Close();
  if (s == SIGTSTP) {
    // Suspended (Ctrl+Z): the terminal as it was until the program goes on,
    // then the screen again.
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    TakeScreen();
    return true;
  }
  std::signal(s, SIG_DFL);
  std::raise(s);
  std::_Exit(128 + s);
}

void Host::PushKey(int code, bool isKey) {
  Input in;
  in.kind = isKey ? Input::Kind::kKey : Input::Kind::kChar;
  in.code = code;
  pushed_.push_back(in);
}

// The host reads mouse reports itself: ncurses merges a press and a release
// that arrive together into one event, which loses clicks and double-clicks.
void Host::SetMouseReports(bool on) {
  if (mouseOn_ == on || out_ == nullptr) return;
  // Button events only; SGR coordinates where the terminal has them.
  const char* seq = on ? "\033[?1000h\033[?1006h" : "\033[?1006l\033[?1000l";
  std::fflush(out_);
  for (std::size_t done = 0, n = std::strlen(seq); done < n;) {
    ssize_t w = ::write(fileno(out_), seq + done, n - done);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  mouseOn_ = on;
}

bool Host::ReadMouse(bool sgr, Input& in) {
  // The report's bytes come in one piece; a short wait covers a slow line.
  wtimeout(stdscr, 50);
  auto next = [] { return wgetch(stdscr); };
  int b = 0, x = 0, y = 0;
  bool release = false;
  bool ok = true;
  if (sgr) {
    int* field[] = {&b, &x, &y};
    for (int f = 0; f < 3 && ok; ++f) {
      int c;
      int digits = 0;
      while ((c = next()) >= '0' && c <= '9' && digits < 6) {
        *field[f] = *field[f] * 10 + (c - '0');
        ++digits;
      }
      if (digits == 0) ok = false;
      else if (f < 2 && c != ';') ok = false;
      else if (f == 2 && c != 'M' && c != 'm') ok = false;
      else release = c == 'm';
    }
    x -= 1;
    y -= 1;
  } else {
    int cb = next(), cx = next(), cy = next();
    if (cb == ERR || cx == ERR || cy == ERR) ok = false;
    b = cb - 32;
    x = cx - 33;
    y = cy - 33;
    release = (b & 3) == 3 && (b & 64) == 0;
  }
  wtimeout(stdscr, 100);
  if (!ok) return false;
  in.kind = Input::Kind::kMouse;
  in.mx = x;
  in.my = y;
  const int button = b & ~(4 | 8 | 16);  // without Shift, Alt, Ctrl
  if (button & 32) in.mouse = Input::Mouse::kOther;  // motion
  else if (button == 64) in.mouse = Input::Mouse::kWheelUp;
  else if (button == 65) in.mouse = Input::Mouse::kWheelDown;
  else if (release) in.mouse = Input::Mouse::kRelease;
  else if (button == 0) in.mouse = Input::Mouse::kPress;
  else in.mouse = Input::Mouse::kOther;
  return true;
}

Host::Input Host::ReadInput() {
  for (;;) {
    if (!pushed_.empty()) {
      Input in = pushed_.front();
      pushed_.pop_front();
      return in;
    }
    // Back from a suspension: nothing typed, but the screen is drawn anew.
    if (CheckSignal()) return Input{};
    wint_t ch = 0;
    int r = wget_wch(stdscr, &ch);
    if (r == ERR) continue;  // the timeout: look at the signals again
    Input in;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_MOUSE) {
        // The terminal type's own mouse key, "ESC [ M" or "ESC [ <".
        if (ReadMouse(mouseKeyIsSgr_, in)) return in;
        continue;
      }
      in.kind = Input::Kind::kKey;
      in.code = static_cast<int>(ch);
      return in;
    }
    in.kind = Input::Kind::kChar;
    in.code = static_cast<int>(ch);
    if (ch == 27) {
      // Esc with a character right behind it is that character with Alt,
      // unless it starts a mouse report.
      wtimeout(stdscr, 0);
      wint_t next = 0;
      int r2 = wget_wch(stdscr, &next);
      if (r2 == OK && next == '[') {
        wint_t third = 0;
        int r3 = wget_wch(stdscr, &third);
        wtimeout(stdscr, 100);
        if (r3 == OK && (third == '<' || third == 'M')) {
          if (ReadMouse(third == '<', in)) return in;
          continue;
        }
        in.code = '[';
        in.alt = true;
        if (r3 != ERR) {
          Input after;
          after.kind = r3 == KEY_CODE_YES ? Input::Kind::kKey : Input::Kind::kChar;
          after.code = static_cast<int>(third);
          pushed_.push_back(after);
        }
        return in;
      }
      wtimeout(stdscr, 100);
      if (r2 == OK && next != 27) {
        in.code = static_cast<int>(next);
        in.alt = true;
      } else if (r2 != ERR) {
        Input after;
        after.kind = r2 == KEY_CODE_YES ? Input::Kind::kKey : Input::Kind::kChar;
        after.code = static_cast<int>(next);
        pushed_.push_back(after);
      }
    }
    return in;
  }
}

const Window* Host::TopWindow() const {
  if (!boxes_.empty()) return nullptr;
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

// ---- drawing

void Host::DrawFrame(const Rect& r, const rt::Text& title, Rect* closeBox) {
  if (r.w < 2 || r.h < 2) return;
  for (int y = r.y + 1; y < r.y + r.h - 1; ++y) Blank(y, r.x + 1, r.w - 2);
  attr_set(A_NORMAL, 0, nullptr);
  mvaddch(r.y, r.x, ACS_ULCORNER);
  mvhline(r.y, r.x + 1, ACS_HLINE, r.w - 2);
  mvaddch(r.y, r.x + r.w - 1, ACS_URCORNER);
  mvvline(r.y + 1, r.x, ACS_VLINE, r.h - 2);
  mvvline(r.y + 1, r.x + r.w - 1, ACS_VLINE, r.h - 2);
  mvaddch(r.y + r.h - 1, r.x, ACS_LLCORNER);
  mvhline(r.y + r.h - 1, r.x + 1, ACS_HLINE, r.w - 2);
  mvaddch(r.y + r.h - 1, r.x + r.w - 1, ACS_LRCORNER);
  int titleEnd = r.x + r.w - 1;
  *closeBox = {};
  if (r.w >= 7) {
    *closeBox = {r.x + r.w - 4, r.y, 3, 1};
    Put(r.y, closeBox->x, L"[X]");
    titleEnd = closeBox->x - 1;
  }
  int room = titleEnd - (r.x + 2);
  if (room > 2 && !title.empty()) {
    std::wstring t = FitUtf16(title, room - 2, false);
    Put(r.y, r.x + 2, L" " + t + L" ", A_BOLD);
  }
}

void Host::DrawList(terminal::List& list, const Rect& r, bool focused) {
  list.rowsDrawn = 0;
  if (r.w <= 0 || r.h <= 0) return;
  const int page = std::max(1, r.h - 1);
  list.SetPage(page);
  const std::int32_t count = list.RowCount();
  const bool bar = count > page && r.w > 1 && r.h > 1;
  const int textRight = r.x + r.w - (bar ? 1 : 0);

  // One line of cells: each shown column's text, cut to its width less one
  // blank between columns; hidden (zero-width) columns take no room.
  auto line = [&](int y, attr_t attr, auto&& cellText) {
    Blank(y, r.x, textRight - r.x, attr);
    int x = r.x;
    const auto& cols = list.Columns();
    for (std::size_t c = 0; c < cols.size() && x < textRight; ++c) {
      const int cw = ColumnCells(cols[c].width);
      if (cw == 0) continue;
      const int avail = std::min(cw, textRight - x);
      const int textCells = cw > 1 ? std::min(cw - 1, avail) : avail;
      Put(y, x, cellText(static_cast<std::int32_t>(c), textCells), attr);
      x += cw;
    }
  };

  line(r.y, A_BOLD | A_UNDERLINE, [&](std::int32_t c, int cells) {
    return FitUtf16(list.Columns()[static_cast<std::size_t>(c)].text, cells);
  });
  const std::int32_t top = list.TopRow();
  for (int i = 0; i < page && r.h > 1; ++i) {
    const std::int32_t row = top + i;
    if (row >= count) break;
    const bool selected = row == list.Selected();
    const attr_t attr = selected ? (focused ? A_REVERSE : A_BOLD | A_UNDERLINE) : A_NORMAL;
    line(r.y + 1 + i, attr, [&](std::int32_t c, int cells) { return FitUtf8(list.CellUtf8(row, c), cells); });
    ++list.rowsDrawn;
  }
  if (bar) {
    const int sx = r.x + r.w - 1;
    const int track = std::min(page, r.h - 1);
    int thumb = std::max(1, static_cast<int>(std::int64_t{track} * page / count));
    const std::int64_t span = std::max<std::int64_t>(1, std::int64_t{count} - page);
    int at = static_cast<int>(std::int64_t{top} * (track - thumb) / span);
    for (int i = 0; i < track; ++i) {
      if (i >= at && i < at + thumb) {
        Blank(r.y + 1 + i, sx, 1, A_REVERSE);
      } else {
        attr_set(A_NORMAL, 0, nullptr);
        mvaddch(r.y + 1 + i, sx, ACS_CKBOARD);
      }
    }
  }
}

void Host::DrawButton(const Button& b, const Rect& r, bool focused, bool isDefault) {
  if (r.w <= 0 || r.h <= 0) return;
  const int labelCells = CellWidth(b.label);
  const attr_t attr = focused ? A_REVERSE : (isDefault ? A_BOLD : A_NORMAL);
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
  Put(y, r.x, text, attr);
  if (b.accessIndex >= 0) {
    const rt::Text before = b.label.substr(0, static_cast<std::size_t>(b.accessIndex));
    const int at = labelAt + CellWidth(before);
    const rt::Text key = b.label.substr(static_cast<std::size_t>(b.accessIndex), 1);
    if (at + CellWidth(key) <= r.w) Put(y, r.x + at, FitUtf16(key, CellWidth(key)), attr | A_UNDERLINE);
  }
}

void Host::DrawWindow(Window& w, bool active) {
  Window::Layout& L = w.layout;
  const int wantW = std::max(2, ColumnsOf(w.Width())), wantH = std::max(2, RowsOf(w.Height()));
  const int cw = std::min(wantW, COLS), ch = std::min(wantH, LINES);
  L.outer = {(COLS - cw) / 2, (LINES - ch) / 2, cw, ch};
  L.inner = {L.outer.x + 1, L.outer.y + 1, std::max(0, cw - 2), std::max(0, ch - 2)};
  const int cutW = wantW - cw, cutH = wantH - ch;
  DrawFrame(L.outer, w.Caption(), &L.closeBox);

  // Cut to the terminal, the lists give up the rows and columns cut off;
  // the other controls move together, as far as it takes to bring the
  // farthest of them into view, so that their arrangement stays.
  L.controls.clear();
  std::map<std::string, Rect, std::less<>> cells;
  int farRight = 0, farBottom = 0;
  for (const std::string& name : w.TabOrder()) {
    const host::ControlGeometry& g = w.Control(name);
    Rect r{ColumnsOf(g.Left()), RowsOf(g.Top()), ColumnsOf(g.Width()), RowsOf(g.Height())};
    if (w.FindList(name) != nullptr) {
      r.h = std::max(std::min(r.h, 2), r.h - cutH);
    } else {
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
  for (const std::string& name : w.TabOrder()) {
    const Rect& r = L.controls[name];
    if (terminal::List* list = w.FindList(name)) DrawList(*list, r, active && w.focus == name);
    else if (Button* b = w.FindButton(name))
      DrawButton(*b, r, active && w.focus == name, active && !buttonFocused && b->design.isDefault);
  }
}

void Host::DrawBox(Box& box) {
  const int markW = box.style == host::kMsgCritical ? 4 : 0;
  const int maxText = std::max(10, std::min(60, COLS - 8 - markW));
  const std::vector<rt::Text> lines = Wrap(box.prompt, maxText);
  int textW = 0;
  for (const rt::Text& l : lines) textW = std::max(textW, CellWidth(l));
  int innerW = std::max({markW + textW, 6, CellWidth(options_.messageTitle) + 6}) + 2;
  const int w = std::min(innerW + 2, COLS);
  const int h = std::min(static_cast<int>(lines.size()) + 5, LINES);
  box.outer = {(COLS - w) / 2, (LINES - h) / 2, w, h};
  DrawFrame(box.outer, options_.messageTitle, &box.closeBox);
  const Rect inner{box.outer.x + 1, box.outer.y + 1, std::max(0, w - 2), std::max(0, h - 2)};
  const int textX = inner.x + 1 + markW;
  const int textRoom = inner.x + inner.w - 1 - textX;
  if (markW > 0 && inner.w > 4 && inner.h > 1) Put(inner.y + 1, inner.x + 1, L"(X)", A_BOLD);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = inner.y + 1 + static_cast<int>(i);
    if (y >= inner.y + inner.h - 2 || textRoom <= 0) break;
    Put(y, textX, FitUtf16(lines[i], textRoom, false));
  }
  const int by = inner.y + inner.h - 1;
  box.button = {};
  if (inner.h >= 1 && inner.w >= 6) {
    box.button = {inner.x + (inner.w - 6) / 2, by, 6, 1};
    Put(by, box.button.x, L"[ OK ]", A_REVERSE);
    Put(by, box.button.x + 2, L"O", A_REVERSE | A_UNDERLINE);
  }
}

void Host::Draw() {
  erase();
  const Window* top = TopWindow();
  for (Window* w : shown_)
    if (w->Visible()) DrawWindow(*w, w == top);
  if (!boxes_.empty()) DrawBox(*boxes_.back());
  refresh();
  SetMouseReports(true);  // once the screen is set up, after its first output
  if (onFrame) onFrame();
}

// ---- the contract

void Host::MsgBox(const rt::Text& prompt, rt::Int16 style) {
  TakeScreen();
  Box box{prompt, style};
  boxes_.push_back(&box);
  std::string pressed;
  try {
    while (!box.done) {
      Draw();
      Input in = ReadInput();
      switch (in.kind) {
        case Input::Kind::kChar:
          if (in.code == '\r' || in.code == '\n' || in.code == 27 || in.code == ' ' || in.code == 'o' ||
              in.code == 'O')
            box.done = true;
          break;
        case Input::Kind::kKey:
          if (in.code == KEY_ENTER) box.done = true;
          break;
        case Input::Kind::kMouse:
          if (in.mouse == Input::Mouse::kPress) {
            pressed = box.button.Contains(in.mx, in.my)     ? "ok"
                      : box.closeBox.Contains(in.mx, in.my) ? "close"
                                                            : "";
          } else if (in.mouse == Input::Mouse::kRelease) {
            if ((pressed == "ok" && box.button.Contains(in.mx, in.my)) ||
                (pressed == "close" && box.closeBox.Contains(in.mx, in.my)))
              box.done = true;
            pressed.clear();
          }
          break;
        case Input::Kind::kNone:
          break;
      }
    }
  } catch (...) {
    boxes_.pop_back();
    throw;
  }
  boxes_.pop_back();
  ReleaseIfIdle();
}

host::Form& Host::SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) {
  auto it = shared_.find(key);
  if (it == shared_.end()) it = shared_.emplace(std::string(key), make()).first;
  return *it->second;
}

Window* Host::WindowOf(const host::Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Host::Load(host::Form& form) {
  if (WindowOf(form) != nullptr) return;
  auto window = std::make_unique<Window>(form, form.Design());
  form.AttachWindow(window.get());
  windows_[&form] = std::move(window);
  form.Form_Load();
}

void Host::Unload(host::Form& form) {
  Window* window = WindowOf(form);
  if (window == nullptr) return;
  rt::Int16 cancel = 0;
  form.Form_Unload(cancel);
  if (cancel != 0) return;
  form.AttachWindow(nullptr);
  shown_.erase(std::remove(shown_.begin(), shown_.end(), window), shown_.end());
  windows_.erase(&form);
  ReleaseIfIdle();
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
    if (terminal::List* l = w->FindList(name))
      if (l->Selected() < 0) l->SelectFirst();
  pressed_.clear();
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
  TakeScreen();
  while (StillShown(form)) {
    Draw();
    Input in = ReadInput();
    Dispatch(form, in);
  }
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
  const bool isChar = in.kind == Input::Kind::kChar;
  const bool enter = (isChar && !in.alt && (in.code == '\r' || in.code == '\n')) ||
                     (!isChar && in.code == KEY_ENTER);
  const bool esc = isChar && !in.alt && in.code == 27;
  terminal::List* list = w->FindList(w->focus);

  if (enter || esc) {
    // The focused list sees the key first; if the form is still up, the
    // focused button (Enter) or the marked one takes it.
    if (list != nullptr) {
      rt::Int16 key = enter ? 13 : 27, shift = 0;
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
  if (isChar && in.code == '\t' && !in.alt) {
    MoveFocus(*w, 1);
    return;
  }
  if (!isChar && in.code == KEY_BTAB) {
    MoveFocus(*w, -1);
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

void Host::ListKey(host::Form& form, terminal::List& list, const Input& in) {
  const bool isChar = in.kind == Input::Kind::kChar;
  // The virtual key code the list's KeyDown handler sees.
  int vk = 0;
  rt::Int16 shift = 0;
  if (!isChar) {
    switch (in.code) {
      case KEY_UP: vk = 38; break;
      case KEY_DOWN: vk = 40; break;
      case KEY_LEFT: vk = 37; break;
      case KEY_RIGHT: vk = 39; break;
      case KEY_PPAGE: vk = 33; break;
      case KEY_NPAGE: vk = 34; break;
      case KEY_HOME: vk = 36; break;
      case KEY_END: vk = 35; break;
      default: break;
    }
  } else if (in.code >= 'a' && in.code <= 'z') {
    vk = in.code - 'a' + 'A';
  } else if ((in.code >= 'A' && in.code <= 'Z')) {
    vk = in.code;
    shift = 1;
  } else if ((in.code >= '0' && in.code <= '9') || in.code == ' ') {
    vk = in.code;
  }
  if (vk != 0) {
    rt::Int16 key = static_cast<rt::Int16>(vk);
    form.KeyDown(list.design.name, key, shift);
    // A handler that clears the key code keeps the list from acting on it.
    if (!StillShown(form) || key == 0) return;
  }
  if (!isChar) {
    switch (in.code) {
      case KEY_UP: list.MoveSelection(-1); break;
      case KEY_DOWN: list.MoveSelection(1); break;
      case KEY_PPAGE: list.MoveSelection(-list.Page()); break;
      case KEY_NPAGE: list.MoveSelection(list.Page()); break;
      case KEY_HOME: list.SelectFirst(); break;
      case KEY_END: list.SelectLast(); break;
      default: break;
    }
    return;
  }
  if (in.code >= 0x20 && in.code != 0x7F) list.TypeAhead(static_cast<char32_t>(in.code), List::Clock::now());
}

void Host::DispatchMouse(host::Form& form, const Input& in) {
  Window* w = WindowOf(form);
  if (w == nullptr) return;
  const Window::Layout& L = w->layout;
  if (in.mouse == Input::Mouse::kWheelUp || in.mouse == Input::Mouse::kWheelDown) {
    const int step = in.mouse == Input::Mouse::kWheelUp ? -3 : 3;
    for (const auto& [name, r] : L.controls)
      if (terminal::List* l = w->FindList(name); l != nullptr && r.Contains(in.mx, in.my)) l->Scroll(step);
    return;
  }
  if (in.mouse == Input::Mouse::kPress) {
    pressed_.clear();
    if (L.closeBox.Contains(in.mx, in.my)) {
      pressed_ = "\x01close";
      return;
    }
    for (const auto& [name, r] : L.controls) {
      if (!r.Contains(in.mx, in.my)) continue;
      if (terminal::List* l = w->FindList(name)) {
        w->focus = name;
        const int offset = in.my - r.y - 1;
        if (offset < 0) return;  // the header row
        const std::int64_t row = std::int64_t{l->TopRow()} + offset;
        const std::int32_t hit = row < l->RowCount() ? static_cast<std::int32_t>(row) : -1;
        if (hit >= 0) l->Select(hit);
        const auto now = List::Clock::now();
        if (lastListPressRow_ == hit && now - lastListPress_ <= kDoubleClickTime) {
          lastListPressRow_ = -2;
          form.DblClick(name);
        } else {
          lastListPress_ = now;
          lastListPressRow_ = hit;
        }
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
    const std::string p = pressed_;
    pressed_.clear();
    if (p == "\x01close") {
      if (L.closeBox.Contains(in.mx, in.my)) Unload(form);
      return;
    }
    auto it = L.controls.find(p);
    if (it != L.controls.end() && it->second.Contains(in.mx, in.my) && w->FindButton(p) != nullptr)
      ClickButton(form, p);
  }
}

}  // namespace terminal
