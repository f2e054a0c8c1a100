// The terminal itself: its device, the ncurses screen on it, the mouse
// reports and the signals that must give the terminal back.
//
// The screen is taken when something is to be drawn and given back (the
// terminal as it was) by Release(), when the Screen is destroyed, and at
// exit(). Ctrl+C is read as a key; it gives the terminal back and ends
// the dialog as a cancel, with SIGINT as the EndingSignal.
//
// The signals that would end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2) and SIGTSTP are caught as
// Device::takeOverSignals says (ending_signals.h), only while the screen
// is taken; the handler only notes the signal, and the waits for input
// look at it at least every kInputTimeoutMs (a signal cuts a wait short).
// A signal caught gives the terminal back, then goes to the disposition
// the program had for it: taken over, to a handler of the program's (one
// left to its default is not passed on); left to the program, only one
// it left to its default is caught, and its default then acts, the
// terminal given back first. SIGTSTP (Ctrl+Z) then stops the program, and
// the screen is taken again when it goes on; any other ends the dialog as
// a cancel, with that signal as the EndingSignal. The library never ends
// the program itself.
//
// Inline (Device::inlineRows), the screen is not taken: the frames go to a
// region of that many lines below the cursor (region.h), the terminal's
// keys are read and decoded here (key_decoder.h) instead of by ncurses,
// and giving the terminal back clears the region and leaves the cursor at
// the start of its top line. Each time the region is made, the terminal
// is asked where its cursor is, and the answer is awaited at most
// kPositionWaitMs (keys typed meanwhile are kept, in order): with it, the
// region starts below text left of the cursor, and mouse reports are
// asked for and read as the region's cells; without it (a terminal that
// does not answer), the region starts at the start of the cursor's line
// and there is no mouse. A change of the terminal's size clears the
// region and makes it anew at the new size, from where the cursor is
// (between frames it waits at the start of the region's top line). A
// terminal that re-wraps its lines when it gets narrower may move the
// cursor and leave pieces of the wider frame above the new one.
// Suspended, the region is cleared, and made anew below the shell's lines
// when the program goes on.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/terminal/canvas.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/region.h"

namespace terminal {

// A wait for input ends after this long, so that the loops look at the
// signals again.
inline constexpr int kInputTimeoutMs = 100;
// Esc alone, not the start of a key's sequence, after this long.
inline constexpr int kEscDelayMs = 25;
// Inline, the longest wait for the terminal to say where its cursor is:
// what a terminal across a slow link takes, short enough not to be seen
// on one that never answers.
inline constexpr int kPositionWaitMs = 200;

class Screen {
 public:
  struct Device {
    // By default /dev/tty; or streams of the caller's (both set), which the
    // screen does not close.
    std::string path = "/dev/tty";
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::string term;  // empty: $TERM
    // Inline: a region of this many lines below the cursor (at least 4,
    // so that a list shows a row; at most the terminal's height); 0: the
    // whole screen.
    int inlineRows = 0;
    // The ending signals are the screen's while it is taken, not only
    // those the program left to their default (above).
    bool takeOverSignals = false;
  };

  explicit Screen(Device device);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Opens the device and checks that its type is known, without drawing;
  // raises an rt::Error saying what is wrong.
  void Open();
  // Takes the screen (opening the device first if need be).
  void Take();
  // Gives the terminal back as it was; it can be taken again later.
  void Release();
  bool Taken() const { return taken_; }

  // Acts on a signal that came (or a terminal that hung up): kRedraw
  // after a suspension or a change of size, kEnded when the terminal was
  // given back for good and the dialog is to end (EndingSignal says why).
  enum class SignalOutcome { kNone, kRedraw, kEnded };
  SignalOutcome CheckSignal();
  // Ctrl+C, which the taken screen reads as a key: gives the terminal back,
  // with SIGINT as the ending signal.
  void EndAsInterrupted();
  // The signal that ended the dialog (SIGHUP for a terminal that hung up),
  // until cleared; 0: none.
  int EndingSignal() const { return endingSignal_; }
  void ClearEndingSignal() { endingSignal_ = 0; }

  // Mouse button and drag reports, SGR coordinates where the terminal has
  // them; inline, only where the region's place on the screen is known.
  void SetMouseReports(bool on);
  // Inline: a mouse report's cell of the screen as the region's; false
  // when it is outside the region or the region's place is not known.
  bool MouseInRegion(int& x, int& y) const { return region_.FromScreen(x, y); }
  // Whether the terminal type's own mouse key starts SGR reports.
  bool MouseKeyIsSgr() const { return mouseKeyIsSgr_; }
  // Bracketed paste: the terminal marks what is pasted (kKeyPasteStart and
  // kKeyPasteEnd come around it), so that it is read as text, not as keys.
  // Off again when the terminal is given back.
  void SetBracketedPaste(bool on);

  // The screen that is taken, or null.
  static Screen* Current();
  // The frame to draw: made blank, at the size of the screen or the region.
  void BeginFrame();
  Canvas& Frame() { return frame_; }
  // Puts the frame out.
  void ShowFrame();

  bool Inline() const { return device_.inlineRows > 0; }
  // Inline: what the terminal sent within `timeoutMs`; kWoken, with
  // nothing read, once `wakeFd` (if not -1) is readable.
  enum class Wait { kBytes, kTimeout, kInterrupted, kWoken };
  Wait ReadBytes(int timeoutMs, std::string& bytes, int wakeFd = -1);
  // Waits until the terminal has input, `wakeFd` is readable, a signal
  // comes or `timeoutMs` is over; reads nothing.
  Wait WaitForInput(int timeoutMs, int wakeFd);
  // Inline: the terminal's bytes as keys, with the keys typed while the
  // cursor's position was awaited.
  KeyDecoder& Keys() { return keys_; }

 private:
  void CloseDevice();
  void TakeInline();
  void ReleaseInline();
  // Inline: the region at the terminal's size.
  void OpenRegion();
  // Inline: where the terminal says its cursor is, or nothing when it has
  // not said so within kPositionWaitMs.
  std::optional<CursorPosition> AskCursorPosition();
  void Write(const std::string& bytes);

  Device device_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  bool ownStreams_ = false;
  void* screen_ = nullptr;  // SCREEN*
  bool taken_ = false;
  bool mouseOn_ = false;
  bool mouseKeyIsSgr_ = false;
  bool bracketedPaste_ = false;
  Canvas frame_;
  // Inline: the region, and the terminal's own mode to give back.
  Region region_;
  KeyDecoder keys_;
  // The terminal's mode (a termios, kept in screen.cpp: <termios.h> would
  // bring ECHO, B9600 and the like to the host's users); null: none read.
  struct ShellMode;
  std::unique_ptr<ShellMode> shellMode_;
  bool hungUp_ = false;
  int endingSignal_ = 0;
};

}  // namespace terminal
