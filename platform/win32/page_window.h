// A property page's window on Windows: a child window that a property frame
// hosts, built from the page's design (labels sizing themselves to their
// captions, text boxes), placed in twips at the screen's pixels per inch,
// with the design's tab order. The boxes outlive the window: their texts
// stay from one activation to the next.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/control_host.h"
#include "platform/win32/unique_handle.h"

namespace win32 {

// What the window tells the page that owns it. Neither call may throw.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  // A box's text changed, typed or set.
  virtual void BoxChanged(std::string_view box) = 0;
  // The property sheet around the page applies (OK or Apply); false keeps
  // the sheet open.
  virtual bool SheetApply() = 0;
};

// Child window ids: the first id, then one more per control in the order of
// the design's control list.
inline constexpr UINT kFirstPageControlId = 100;

class PageBox;

class PageWindow {
 public:
  PageWindow(const host::FormDesign& design, PageEvents& events);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  // Builds the window inside `parent` at `rect` (pixels of the parent's
  // client area), hidden. Raises error 7 when a window cannot be made.
  void Open(HWND parent, const RECT& rect);
  // Destroys the window; the boxes keep their texts.
  void Close();
  bool IsOpen() const { return static_cast<bool>(hwnd_); }
  HWND Hwnd() const { return hwnd_.Get(); }

  void Move(const RECT& rect);
  void Show(bool visible);
  // A text box by its design name; error 91 for a name that is no box.
  host::TextBox& Box(std::string_view name);
  // Puts the focus in a box (after the next Open while the window is
  // closed); error 91 for a name that is no box.
  void Focus(std::string_view box);
  // Moves the focus with Tab and Shift+Tab between the page's own controls;
  // true when it did (at the first or last control the frame moves on).
  bool TranslateTab(const MSG& msg);
  // Tells a property sheet around the page whether it has changes to apply.
  void SheetChanged(bool dirty);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void NextControl(bool back);
  void Cancel();
  void LinkSheet(HWND parent);
  void UnlinkSheet();

  const host::FormDesign& design_;
  PageEvents& events_;
  std::vector<std::unique_ptr<PageBox>> boxes_;
  UniqueWindow hwnd_;
  std::vector<HWND> tabOrder_;  // the boxes' windows, in focus order
  HWND pageDialog_ = nullptr;   // the sheet's page window that holds ours
  HWND sheet_ = nullptr;        // the property sheet, when there is one
  std::string focusOnOpen_;     // the box to focus when the window opens
  bool classHeld_ = false;
};

}  // namespace win32
