// Keys from the terminal's bytes, for the inline region, which reads the
// terminal itself (ncurses would draw its whole screen to read a key):
// UTF-8 characters, Alt as Esc right before a character, the CSI and SS3
// sequences of the cursor, editing and function keys (both forms, so that
// keypad transmit mode does not matter, with xterm's modifier parameters),
// and mouse reports in the SGR and the older encoding. The keys come out
// as the same KEY_ codes that ncurses gives the whole screen; the marks
// around a bracketed paste ("CSI 200 ~" and "CSI 201 ~") as the codes of
// their own below, which the whole screen defines for ncurses too.
//
// The terminal's answer to a query of the cursor's position, "CSI row ;
// column R", is read here too, between the keys typed ahead of it. It has
// the form of a modified F3 key (Shift+F3 is "CSI 1 ; 2 R"), and no byte
// tells them apart; so while an answer is awaited (a short while after
// the query) the first sequence of that form is the answer, and otherwise
// it is the key. A key's first parameter is always 1: outside of a wait,
// such a sequence with a row other than 1 is an answer that came too
// late, and is dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

struct Input {
  // kSignal: the terminal was given back on a signal (code), or Ctrl+C
  // (SIGINT); the dialog ends.
  enum class Kind { kNone, kChar, kKey, kMouse, kPaste, kSignal } kind = Kind::kNone;
  int code = 0;  // the character, the KEY_ code or the signal
  bool alt = false;
  enum class Mouse { kPress, kRelease, kDrag, kWheelUp, kWheelDown, kOther } mouse = Mouse::kOther;
  int mx = 0, my = 0;   // cell, from 0
  std::u32string text;  // kPaste: what was pasted, as text
};

// The start and the end of a bracketed paste, as key codes: far above
// ncurses' own (KEY_MAX and the terminal type's extended keys after it),
// within the 16 bits that its key table holds.
inline constexpr int kKeyPasteStart = 0x7000;
inline constexpr int kKeyPasteEnd = 0x7001;
// The parameters of their sequences, "CSI 200 ~" and "CSI 201 ~".
inline constexpr int kPasteStartParameter = 200;
inline constexpr int kPasteEndParameter = 201;

// The older mouse encoding adds these to the button code and to each cell.
inline constexpr int kOlderMouseOffset = 32;
inline constexpr int kOlderCellOffset = 33;

// A mouse report's button code and cell (from 0) as an input; `release`
// as the report's encoding tells it.
Input MouseInput(int button, int x, int y, bool release);
// Whether a report in the older encoding (button code less 32) is a release.
bool OlderEncodingRelease(int button);

// Where the terminal said its cursor is: row and column, from 0.
struct CursorPosition {
  int row = 0, column = 0;
  bool operator==(const CursorPosition&) const = default;
};

class KeyDecoder {
 public:
  // Bytes read from the terminal, in order.
  void Feed(std::string_view bytes) { bytes_.append(bytes); }
  // A query of the cursor's position has gone out: its answer is awaited
  // until it comes or StopAwaiting().
  void AwaitPosition() { awaiting_ = true; }
  void StopAwaiting() { awaiting_ = false; }
  bool Awaiting() const { return awaiting_; }
  // The answer once it is among the bytes fed, or nothing yet. What came
  // before it is decoded and kept, in order, for Next.
  std::optional<CursorPosition> TakePosition();
  // The next input, or nothing while the bytes held are none or only the
  // start of a sequence. With `flush` (nothing more came in time) such a
  // start is taken as it stands: Esc alone is the Esc key, Esc and "[" is
  // Alt+[, a character cut short is U+FFFD. Sequences that stand for no
  // key are dropped.
  std::optional<Input> Next(bool flush);
  // Whether bytes are held back, waiting for the rest of a sequence.
  bool Holding() const { return !bytes_.empty(); }

 private:
  // The next input from the bytes; a position answer on the way is noted.
  std::optional<Input> Decoded(bool flush);

  std::string bytes_;
  std::deque<Input> decoded_;  // decoded while looking for the answer
  bool awaiting_ = false;
  std::optional<CursorPosition> position_;
};

}  // namespace terminal
