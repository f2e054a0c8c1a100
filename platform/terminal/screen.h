// The terminal itself: its device, the ncurses screen on it, the mouse
// reports and the signals that must give the terminal back.
//
// The screen is taken when something is to be drawn and given back (the
// terminal as it was) by Release(), when the Screen is destroyed, at exit(),
// and on a signal that would end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2), which then ends it with
// 128 + the signal's number as a normal exit: a script that runs it goes on
// (`x=$(pik ...) || fallback`); Ctrl+C is read as a key and ends it the
// same way (EndAsInterrupted). The handler only notes the signal; the
// waits for input look at it at least every kInputTimeoutMs (a signal cuts
// a wait short). Suspended with Ctrl+Z, the program gives the terminal back
// until it goes on.
#pragma once

#include <cstdio>
#include <string>

namespace terminal {

// A wait for input ends after this long, so that the loops look at the
// signals again.
inline constexpr int kInputTimeoutMs = 100;

class Screen {
 public:
  struct Device {
    // By default /dev/tty; or streams of the caller's (both set), which the
    // screen does not close.
    std::string path = "/dev/tty";
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::string term;  // empty: $TERM
  };

  explicit Screen(Device device) : device_(std::move(device)) {}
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

  // Acts on a signal that came: gives the terminal back and ends the
  // program with 128 + its number, or, after a suspension, takes the
  // screen again and returns true.
  bool CheckSignal();
  // Ctrl+C, which the taken screen reads as a key: gives the terminal back
  // and ends the program as SIGINT would (130, a normal exit).
  [[noreturn]] void EndAsInterrupted();

  // Mouse button and drag reports, SGR coordinates where the terminal has
  // them.
  void SetMouseReports(bool on);
  // Whether the terminal type's own mouse key starts SGR reports.
  bool MouseKeyIsSgr() const { return mouseKeyIsSgr_; }

 private:
  void CloseDevice();

  Device device_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  bool ownStreams_ = false;
  void* screen_ = nullptr;  // SCREEN*
  bool taken_ = false;
  bool mouseOn_ = false;
  bool mouseKeyIsSgr_ = false;
};

}  // namespace terminal
