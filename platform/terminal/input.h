// What the user does, decoded from the terminal's bytes: characters (with
// Alt when Esc comes right before them), the keys ncurses knows, and mouse
// reports in the SGR and the older encoding, which the host reads itself.
#pragma once

#include <deque>
#include <functional>

#include "platform/terminal/key_decoder.h"

namespace terminal {

class Screen;

class InputReader {
 public:
  explicit InputReader(Screen& screen) : screen_(screen) {}

  // The next input; kNone when the program comes back from a suspension
  // (the screen is to be drawn anew). Acts on signals while it waits.
  Input Read();
  // Input to be read before the terminal's.
  void Push(const Input& in) { pushed_.push_back(in); }
  // Looked at while the wait for input times out: true ends the wait with
  // kNone, for work done elsewhere that is to be shown.
  std::function<bool()> wake;
  // Readable when `wake` is worth asking at once, not at the timeout.
  int wakeFd = -1;

 private:
  // The rest of a mouse report, after "ESC [ M" or "ESC [ <".
  bool ReadMouse(bool sgr, Input& in);
  // The next input of an inline region, which reads the terminal itself;
  // nothing when the wait timed out.
  std::optional<Input> ReadInline();

  Screen& screen_;
  std::deque<Input> pushed_;
};

}  // namespace terminal
