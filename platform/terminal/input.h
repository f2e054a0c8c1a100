// What the user does, decoded from the terminal's bytes: characters (with
// Alt when Esc comes right before them), the keys ncurses knows, mouse
// reports in the SGR and the older encoding, which the host reads itself,
// and a bracketed paste whole, as one input of text.
#pragma once

#include <cwchar>
#include <deque>
#include <functional>
#include <optional>

#include "platform/terminal/key_decoder.h"

namespace terminal {

class Screen;

class InputReader {
 public:
  explicit InputReader(Screen& screen) : screen_(screen) {}

  // The next input; kNone when the program comes back from a suspension
  // (the screen is to be drawn anew), kSignal when a signal or Ctrl+C gave
  // the terminal back. Acts on signals while it waits.
  Input Read();
  // The next input only if it is there already (typed ahead, or the rest
  // of a paste): no wait but that for the rest of a key's sequence.
  std::optional<Input> ReadWaiting();
  // Input to be read before the terminal's.
  void Push(const Input& in) { pushed_.push_back(in); }
  // An input read back, to be read again next, before what was pushed.
  void Unread(const Input& in) { pushed_.push_front(in); }
  // Looked at while the wait for input times out: true ends the wait with
  // kNone, for work done elsewhere that is to be shown.
  std::function<bool()> wake;
  // Readable when `wake` is worth asking at once, not at the timeout.
  int wakeFd = -1;

 private:
  // The rest of a mouse report, after "ESC [ M" or "ESC [ <".
  bool ReadMouse(bool sgr, Input& in);
  // The next input, pushed or the terminal's, waiting at most `waitMs`
  // (or until `wake` is readable); nothing when none came.
  std::optional<Input> Next(int waitMs, int wake);
  // The next input of an inline region, which reads the terminal itself.
  std::optional<Input> NextInline(int waitMs, int wake);
  // The next input of the whole screen, from ncurses.
  std::optional<Input> NextCurses(int waitMs, int wake);
  // What ncurses read, as an input; nothing for a mouse report cut short.
  std::optional<Input> FromCurses(int r, wint_t ch);
  // A signal acted on, as an input: kNone to draw anew, kSignal to end.
  std::optional<Input> Signal();
  // What Read makes of an input: Ctrl+C gives the terminal back, a paste is read
  // whole; nothing for an input that is dropped.
  std::optional<Input> Taken(Input in);
  // After kKeyPasteStart: the paste, up to its end mark.
  Input ReadPaste();

  Screen& screen_;
  std::deque<Input> pushed_;
};

}  // namespace terminal
