// A control host that shows forms and message boxes in a text terminal with
// ncurses: modal boxes with a frame, a title and a close box, report-view
// lists and push buttons, driven by keyboard and mouse.
//
// Sizes: a form's twips become cells at the scale of cells.h. The fixed
// frame is one cell on every side; its top row is the caption bar with the
// title and the close box "[X]". A form larger than the terminal is cut to
// it: its lists give up the rows and columns cut off, and the other controls
// move together, as far as it takes to bring them into view. With
// Options::fillTerminal every form fills the terminal instead: its lists
// take the room gained or give up the room lost, the other controls move
// with the bottom right corner.
//
// The lists filter as the user types and sort by a column (list_view.h).
// The screen is handled as screen.h says.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "platform/common/designed_window.h"
#include "platform/common/form_book.h"
#include "platform/common/geometry.h"
#include "platform/terminal/input.h"
#include "platform/terminal/list_draw.h"
#include "platform/terminal/list_view.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/source_search.h"
#include "runtime/export.h"

namespace terminal {

// Frame of a form, twips: one column each side, the caption row on top, one
// row below.
inline constexpr float kSideBorder = 120;
inline constexpr float kCaptionBar = 240;
inline constexpr float kBottomBorder = 240;

// Twice in this time on the same row of a list is a double-click.
inline constexpr std::chrono::milliseconds kDoubleClickTime{500};
// The mouse wheel moves a list by this many rows.
inline constexpr int kWheelRows = 3;

using platform::Geometry;

class Button : public Geometry {
 public:
  explicit Button(const host::ControlDesign& d);
  host::ControlDesign design;
  rt::Text label;        // the caption without its "&"
  int accessIndex = -1;  // index in `label` of the access key, or -1
  char32_t AccessKey() const;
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
    std::map<std::string, ListLayout, std::less<>> lists;
  };
  Layout layout;
};

class PIK_API Host : public host::ControlHost {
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
    // Every form fills the terminal, whatever size its code gives it.
    bool fillTerminal = false;
    // Drawn inline, in this many lines below the cursor (screen.h), the
    // forms and boxes cut to them as to a terminal that small; 0: on the
    // whole screen.
    int inlineRows = 0;
    // The visible columns of every list are as wide as their widest text
    // (header or row) and a blank, the widest cut first until all fit the
    // list; hidden (zero-width) columns stay hidden. Otherwise a column is
    // as wide as its twips at the scale of cells.h.
    bool fitColumns = false;
    // What the first list's filter starts with, as if the user had typed it.
    std::u32string initialFilter;
    // Keys (key_names.h) that pick the selected row as Enter does; which
    // one ended the pick is EndingKey().
    std::vector<std::string> expectKeys;
    // Enter while the filter shows no row cancels, instead of doing
    // nothing, for a caller that takes the typed text for an answer.
    bool enterWithoutMatchCancels = false;
    // The first list holds only the first rows of its source's result: a
    // filter or a sort that the rows read cannot answer is asked of this,
    // while the dialog is up (source_search.h); the rows found are shown
    // instead, and the list's own come back when the filter is cleared
    // (unless sorted: then the source's first rows in that order). Null:
    // the filter and the sort see only the list's rows.
    SourceSearch* sourceSearch = nullptr;
    // How long the end of the dialog waits for a search that runs.
    SearchDeadlines searchDeadlines;
    // While the dialog is up, the signals that would end or stop the
    // program are the host's, not only those the program left to their
    // default (screen.h): each gives the terminal back and ends the dialog
    // as a cancel (Ctrl+Z suspends it), then goes to the program's handler
    // where it had one. For a program that ends on EndingSignal itself.
    bool takeOverSignals = false;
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

  // A line of its own in every list, above the filter line, until set
  // again; empty: none. For what the program wants the user to know about
  // the rows (that some were left out, say).
  void SetNotice(rt::Text notice) { notice_ = std::move(notice); }
  const rt::Text& Notice() const { return notice_; }

  // After a modal show: the first list's filter as it was left, and the
  // expected key that ended it (empty for any other way).
  const std::u32string& LastFilter() const { return lastFilter_; }
  const std::string& EndingKey() const { return endingKey_; }
  // After a modal show or a message box: the signal that gave the terminal
  // back and ended it as a cancel (SIGINT for Ctrl+C, SIGHUP for a
  // terminal that hung up); 0: none. Cleared as the next modal show
  // starts.
  int EndingSignal() const { return screen_.EndingSignal(); }

  void MsgBox(const rt::Text& prompt, rt::Int16 style) override;
  host::Form& SharedForm(std::string_view key, const std::function<std::unique_ptr<host::Form>()>& make) override;
  void Load(host::Form& form) override;
  void Show(host::Form& form, rt::Int16 style) override;
  void Unload(host::Form& form) override;
  host::DataAccess& Data() override { return data_; }

  Window* WindowOf(const host::Form& form) const { return forms_.WindowOf(form); }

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
  void ReleaseIfIdle();
  void Draw();
  void DrawWindow(Window& w, bool active);

  // Handling of one input by the top form.
  void Dispatch(host::Form& form, const Input& in);
  void DispatchMouse(host::Form& form, const Input& in);
  void ListKey(host::Form& form, List& list, const Input& in);
  // The form's KeyDown for the list's key, if it has a code; false when
  // the list is not to act on it.
  bool ListKeyDown(host::Form& form, List& list, const Input& in);
  // An input, then every other that is waiting already (typed ahead, or
  // pasted without the terminal's marks), before the next frame and the
  // next search at the source: a lot of them costs one of each.
  void TakeInput(host::Form& form, Input in);
  // Characters typed into the focused list, this one and those right
  // behind it: each key to the form's KeyDown as it comes, the filter
  // changed once for all of them.
  void TypeText(host::Form& form, const Input& first);
  void ListPress(host::Form& form, Window& w, const std::string& name, List& list, const Input& in);
  void ClickButton(host::Form& form, const std::string& name);
  bool StillShown(const host::Form& form) const;
  void MoveFocus(Window& w, int step);

  // Filtering and sorting at the source: a filter or a sort that changed,
  // and rows found.
  void SourceFilterChanged(List& list);
  void TakeSourceRows(List& list);
  void EndSourceSearch();

  host::DataAccess& data_;
  Options options_;
  std::unique_ptr<BackgroundSearch> search_;
  std::u32string searchedFilter_;  // the filter the search last saw
  SearchSort searchedSort_;        // and the sort
  platform::ListRows ownRows_;     // the list's own, while found rows are shown
  std::unique_ptr<host::Recordset> foundRows_;
  bool foundShown_ = false;
  std::vector<std::string> foundWords_;  // what the rows shown were found by
  bool foundCut_ = false;
  rt::Text ownNotice_;  // the notice over the list's own rows
  Screen screen_;
  InputReader input_;
  rt::Text notice_;
  std::u32string lastFilter_;
  std::string endingKey_;
  std::vector<Window*> shown_;  // in the order they were shown
  std::vector<class MessageBox*> boxes_;
  // Mouse: where a press began, the last press in a list, a scroll bar
  // being dragged.
  std::string pressed_;
  std::chrono::steady_clock::time_point lastListPress_{};
  std::int32_t lastListPressRow_ = -2;
  std::string dragging_;
  platform::FormBook<Window> forms_;  // last: its windows go first
};

}  // namespace terminal
