// Keys from the terminal's bytes, for the inline region, which reads the
// terminal itself (ncurses would draw its whole screen to read a key):
// UTF-8 characters, Alt as Esc right before a character, the CSI and SS3
// sequences of the cursor, editing and function keys (both forms, so that
// keypad transmit mode does not matter, with xterm's modifier parameters),
// and mouse reports in the SGR and the older encoding. The keys come out
// as the same KEY_ codes that ncurses gives the whole screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

struct Input {
  enum class Kind { kNone, kChar, kKey, kMouse } kind = Kind::kNone;
  int code = 0;  // the character, or the KEY_ code
  bool alt = false;
  enum class Mouse { kPress, kRelease, kDrag, kWheelUp, kWheelDown, kOther } mouse = Mouse::kOther;
  int mx = 0, my = 0;  // cell, from 0
};

// The older mouse encoding adds these to the button code and to each cell.
inline constexpr int kOlderMouseOffset = 32;
inline constexpr int kOlderCellOffset = 33;

// A mouse report's button code and cell (from 0) as an input; `release`
// as the report's encoding tells it.
Input MouseInput(int button, int x, int y, bool release);
// Whether a report in the older encoding (button code less 32) is a release.
bool OlderEncodingRelease(int button);

class KeyDecoder {
 public:
  // Bytes read from the terminal, in order.
  void Feed(std::string_view bytes) { bytes_.append(bytes); }
  // The next input, or nothing while the bytes held are none or only the
  // start of a sequence. With `flush` (nothing more came in time) such a
  // start is taken as it stands: Esc alone is the Esc key, Esc and "[" is
  // Alt+[, a character cut short is U+FFFD. Sequences that stand for no
  // key are dropped.
  std::optional<Input> Next(bool flush);
  // Whether bytes are held back, waiting for the rest of a sequence.
  bool Holding() const { return !bytes_.empty(); }

 private:
  std::string bytes_;
};

}  // namespace terminal
