// A control host that shows forms and message boxes in a text terminal with
// ncurses: modal boxes with a frame, a title and a close box, report-view
// lists and push buttons, driven by keyboard and mouse.
//
// Sizes: a form's twips become cells at the scale of cells.h. The fixed
// frame is one cell on every side; its top row is the caption bar with the
// title and the close box "[X]". A form larger than the terminal is cut to
// it: its lists give up the rows and columns cut off, and the other controls
// move together, as far as it takes to bring them into view.
//
// The screen is taken when the first box needs it and given back (the
// terminal as it was) as soon as no form is loaded and no message box is
// up, when Close() is called, when the host is destroyed, and on SIGINT,
// SIGTERM, SIGHUP or SIGQUIT, which then end the program as they would have.
// Suspended with Ctrl+Z, the program gives the terminal back until it goes
// on.
#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "platform/common/designed_window.h"
#include "platform/common/geometry.h"
#include "platform/common/stored_list.h"

namespace terminal {

// Frame of a form, twips: one column each side, the caption row on top, one
// row below.
inline constexpr float kSideBorder = 120;
inline constexpr float kCaptionBar = 240;
inline constexpr float kBottomBorder = 240;

// Twice in this time on the same row of a list is a double-click.
inline constexpr std::chrono::milliseconds kDoubleClickTime{500};
// Letters typed within this time of each other search as one prefix.
inline constexpr std::chrono::milliseconds kTypeAheadTime{1000};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

using platform::Geometry;

class Button : public Geometry {
 public:
  explicit Button(const host::ControlDesign& d);
  host::ControlDesign design;
  rt::Text label;        // the caption without its "&"
  int accessIndex = -1;  // index in `label` of the access key, or -1
  char32_t AccessKey() const;
};

// The list view in report view: column headers, one row per item, at most
// one selected row, scrolling, and type-ahead on the first column.
class List : public platform::StoredList {
 public:
  using Clock = std::chrono::steady_clock;
  using StoredList::StoredList;

  void ListItemsClear() override;

  // The view. `page` is the number of item rows on the screen.
  void Select(std::int32_t row) override;  // -1: none; keeps the selection in view
  std::int32_t TopRow() const { return top_; }
  void SetPage(int rows);
  int Page() const { return page_; }
  void MoveSelection(std::int32_t delta);  // from no selection: to the first row
  void SelectFirst() { Select(RowCount() > 0 ? 0 : -1); }
  void SelectLast() { Select(RowCount() - 1); }
  void Scroll(std::int32_t delta);  // moves the view, not the selection
  // A typed character: the next row whose first column starts with what was
  // typed, letter case ignored. Typing the same letter again goes on to the
  // next row with that letter.
  void TypeAhead(char32_t c, Clock::time_point now);

  // Rows whose cells the last drawing read; for measurements.
  std::int64_t rowsDrawn = 0;

 private:
  bool StartsWith(std::int32_t row, const std::u32string& prefix) const;
  void KeepInView();

  std::int32_t top_ = 0;
  int page_ = 1;
  std::u32string typed_;
  Clock::time_point lastTyped_{};
};

class Window : public platform::DesignedWindow<List, Button> {
 public:
  Window(host::Form& f, const host::FormDesign& design)
      : DesignedWindow(design, {kSideBorder, kCaptionBar, kBottomBorder}), form(f) {}

  host::Form& form;

  // Where everything was drawn last, for the mouse.
  struct Layout {
    Rect outer, inner, closeBox;
    std::map<std::string, Rect, std::less<>> controls;
  };
  Layout layout;
};

class Host : public host::ControlHost {
 public:
  struct Options {
    // The terminal. By default /dev/tty, so that standard input and output
    // stay free for the program's caller.
    std::string device = "/dev/tty";
    // Or streams of the caller's (both set), for measurements on a
    // pseudo-terminal; the host does not close them.
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    // Terminal type; empty: $TERM.
    std::string term;
    // Title of message boxes.
    rt::Text messageTitle = u"pik";
  };

  Host(host::DataAccess& data, Options options);
  explicit Host(host::DataAccess& data) : Host(data, Options{}) {}
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Opens the terminal and checks that its type is known, without drawing;
  // raises an rt::Error saying what is wrong. Needed before anything is shown.
  void Open();
  // Gives the screen back as it was; the host can take it again later.
  void Close();

  void MsgBox(const rt::Text& prompt, rt::Int16 style) override;
  host::Form& SharedForm(std::string_view key,
                         const std::function<std::unique_ptr<host::Form>()>& make) override;
  void Load(host::Form& form) override;
  void Show(host::Form& form, rt::Int16 style) override;
  void Unload(host::Form& form) override;
  host::DataAccess& Data() override { return data_; }

  Window* WindowOf(const host::Form& form) const;

  // For measurements: called each time a frame is on the screen, and a way
  // to act as the user from there (the character, or a KEY_ code with
  // `isKey`).
  std::function<void()> onFrame;
  void PushKey(int code, bool isKey = false);
  // What the last frame showed on top: a form's window, or null for a
  // message box or nothing.
  const Window* TopWindow() const;
  bool MessageBoxUp() const { return !boxes_.empty(); }

 private:
  struct Box {
    rt::Text prompt;
    rt::Int16 style;
    bool done = false;
    Rect outer, button, closeBox;
  };
  struct Input {
    enum class Kind { kNone, kChar, kKey, kMouse } kind = Kind::kNone;
    int code = 0;  // the character, or the KEY_ code
    bool alt = false;
    enum class Mouse { kPress, kRelease, kWheelUp, kWheelDown, kOther } mouse = Mouse::kOther;
    int mx = 0, my = 0;  // cell, from 0
  };

  void TakeScreen();
  void ReleaseIfIdle();
  void Draw();
  void DrawWindow(Window& w, bool active);
  void DrawList(terminal::List& list, const Rect& r, bool focused);
  void DrawButton(const Button& b, const Rect& r, bool focused, bool isDefault);
  void DrawBox(Box& box);
  void DrawFrame(const Rect& r, const rt::Text& title, Rect* closeBox);
  Input ReadInput();
  // The rest of a mouse report, after "ESC [ M" or "ESC [ <".
  bool ReadMouse(bool sgr, Input& in);
  void SetMouseReports(bool on);
  // Acts on a signal that came; true when the program was suspended and
  // has taken the screen again.
  bool CheckSignal();

  // Handling of one input by the top form; false when it is gone.
  void Dispatch(host::Form& form, const Input& in);
  void DispatchMouse(host::Form& form, const Input& in);
  void ListKey(host::Form& form, terminal::List& list, const Input& in);
  void ClickButton(host::Form& form, const std::string& name);
  bool StillShown(const host::Form& form) const;
  void MoveFocus(Window& w, int step);

  host::DataAccess& data_;
  Options options_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  bool ownStreams_ = false;
  void* screen_ = nullptr;  // SCREEN*
  bool active_ = false;
  bool mouseOn_ = false;
  bool mouseKeyIsSgr_ = false;
  std::map<std::string, std::unique_ptr<host::Form>, std::less<>> shared_;
  std::map<const host::Form*, std::unique_ptr<Window>> windows_;
  std::vector<Window*> shown_;  // in the order they were shown
  std::vector<Box*> boxes_;
  std::deque<Input> pushed_;
  // Mouse: where a press began, and the last press in a list.
  std::string pressed_;
  List::Clock::time_point lastListPress_{};
  std::int32_t lastListPressRow_ = -2;
};

}  // namespace terminal
