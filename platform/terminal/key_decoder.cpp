#include "platform/terminal/key_decoder.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <algorithm>
#include <vector>

#include "runtime/rt.h"

namespace terminal {

namespace {

constexpr char kEsc = '\033';
// The first byte after Esc of a control sequence, and of a single shift 3.
constexpr char kCsi = '[';
constexpr char kSs3 = 'O';
constexpr char kSgrMouse = '<';
constexpr char kOlderMouse = 'M';
constexpr char kPositionFinal = 'R';
// A modified key's first parameter; a position's row other than this is
// no key.
constexpr int kKeyFirstParameter = 1;
constexpr std::size_t kOlderMouseBytes = 6;  // Esc [ M, then button, column and row
// A sequence longer than this is no key's: it is dropped.
constexpr std::size_t kMaxSequence = 32;
constexpr int kMaxParameter = 1 << 16;

// Bits of a mouse report's button code.
constexpr int kModifierBits = 4 | 8 | 16;  // Shift, Alt, Ctrl
constexpr int kMotionBit = 32;
constexpr int kWheelUpButton = 64;
constexpr int kWheelDownButton = 65;
constexpr int kButtonBits = 3;
constexpr int kReleasedButton = 3;  // the older encoding's release

// xterm's modifier parameter is 1 + these bits.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
// Function keys with modifiers, as the terminal descriptions number them:
// Shift+F1 is F13, Ctrl+F1 F25, Ctrl+Shift+F1 F37, Alt+F1 F49.
constexpr int kFunctionKeys = 12;
constexpr int kShiftedFunction = 12, kCtrlFunction = 24, kCtrlShiftFunction = 36, kAltFunction = 48;

// The parameters of a control sequence: numbers between ';', 0 where one
// is left out.
std::vector<int> Parameters(std::string_view s) {
  std::vector<int> p(1, 0);
  for (char c : s) {
    if (c == ';') {
      p.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (p.back() < kMaxParameter) p.back() = p.back() * 10 + (c - '0');
    }
  }
  return p;
}

int Shifted(int key) {
  switch (key) {
    case KEY_UP: return KEY_SR;
    case KEY_DOWN: return KEY_SF;
    case KEY_LEFT: return KEY_SLEFT;
    case KEY_RIGHT: return KEY_SRIGHT;
    case KEY_HOME: return KEY_SHOME;
    case KEY_END: return KEY_SEND;
    case KEY_PPAGE: return KEY_SPREVIOUS;
    case KEY_NPAGE: return KEY_SNEXT;
    case KEY_IC: return KEY_SIC;
    case KEY_DC: return KEY_SDC;
    default: return key;
  }
}

// The key with xterm's modifier parameter `modifier`: Shift as ncurses has
// the shifted keys, function keys numbered on as above; Ctrl and Alt on
// the cursor and editing keys leave the key itself, which is what they
// mean in a list.
int Modified(int key, int modifier) {
  if (modifier <= 1) return key;
  const int bits = modifier - 1;
  for (int n = 1; n <= kFunctionKeys; ++n) {
    if (key != KEY_F(n)) continue;
    if (bits == kShiftBit) return KEY_F(n + kShiftedFunction);
    if (bits == kCtrlBit) return KEY_F(n + kCtrlFunction);
    if (bits == (kCtrlBit | kShiftBit)) return KEY_F(n + kCtrlShiftFunction);
    if (bits == kAltBit) return KEY_F(n + kAltFunction);
    return key;
  }
  return bits == kShiftBit ? Shifted(key) : key;
}

// The key of a final byte, common to CSI and SS3; 0 for none.
int FinalKey(char final) {
  switch (final) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case 'E': return KEY_B2;  // the keypad's middle
    case 'P': return KEY_F(1);
    case 'Q': return KEY_F(2);
    case 'R': return KEY_F(3);
    case 'S': return KEY_F(4);
    default: return 0;
  }
}

// The key of "CSI n ~".
int TildeKey(int n) {
  constexpr int kF1 = 11, kF5 = 15, kF6 = 17, kF10 = 21, kF11 = 23, kF12 = 24;
  switch (n) {
    case kPasteStartParameter: return kKeyPasteStart;
    case kPasteEndParameter: return kKeyPasteEnd;
    case 1:
    case 7: return KEY_HOME;
    case 2: return KEY_IC;
    case 3: return KEY_DC;
    case 4:
    case 8: return KEY_END;
    case 5: return KEY_PPAGE;
    case 6: return KEY_NPAGE;
    default: break;
  }
  if (n >= kF1 && n <= kF5) return KEY_F(n - kF1 + 1);
  if (n >= kF6 && n <= kF10) return KEY_F(n - kF6 + 6);
  if (n == kF11) return KEY_F(11);
  if (n == kF12) return KEY_F(12);
  return 0;
}

Input Key(int code) {
  Input in;
  in.kind = Input::Kind::kKey;
  in.code = code;
  return in;
}

Input Char(int code, bool alt) {
  Input in;
  in.kind = Input::Kind::kChar;
  in.code = code;
  in.alt = alt;
  return in;
}

// Bytes a UTF-8 sequence takes, by its first byte; 1 for one that starts none.
std::size_t Utf8Length(unsigned char lead) {
  constexpr unsigned char kTwo = 0xC2, kThree = 0xE0, kFour = 0xF0, kPast = 0xF5;
  if (lead >= kTwo && lead < kThree) return 2;
  if (lead >= kThree && lead < kFour) return 3;
  if (lead >= kFour && lead < kPast) return 4;
  return 1;
}

// One outcome of decoding from the start of the bytes.
struct Step {
  enum class What { kMore, kInput, kDropped, kPosition } what = What::kMore;
  std::size_t used = 0;
  Input in;
  CursorPosition position;
};

Step Got(std::size_t used, const Input& in) { return {Step::What::kInput, used, in, {}}; }
Step Dropped(std::size_t used) { return {Step::What::kDropped, used, {}, {}}; }

// Whether a control sequence's parameters are a position's: two numbers
// (either left out for 1), nothing else.
bool PositionParameters(std::string_view params) {
  std::size_t separators = 0;
  for (char c : params) {
    if (c == ';') ++separators;
    else if (c < '0' || c > '9') return false;
  }
  return separators == 1;
}

// A character from `at` on: what it is, or kMore while it is cut short.
Step Character(std::string_view s, std::size_t at, bool alt, bool flush) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return Got(at + 1, Char(lead, alt));
  const std::size_t need = Utf8Length(lead);
  if (s.size() - at < need && !flush) {
    // More may follow, unless a byte already there continues no sequence.
    bool continues = true;
    for (std::size_t i = at + 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) continues = false;
    if (continues) return {};
  }
  const rt::Decoded d = rt::DecodeUtf8(s, at);
  return Got(at + d.length, Char(static_cast<int>(d.codePoint), alt));
}

// A control sequence from Esc: CSI (s[1] == '[') or SS3 (s[1] == 'O').
// While `awaiting` a position, one of that form is the position.
Step Sequence(std::string_view s, bool flush, bool awaiting) {
  const bool csi = s[1] == kCsi;
  if (csi && s.size() >= 3 && s[2] == kOlderMouse) {
    if (s.size() < kOlderMouseBytes) return flush ? Dropped(s.size()) : Step{};
    const int b = static_cast<unsigned char>(s[3]) - kOlderMouseOffset;
    const int x = static_cast<unsigned char>(s[4]) - kOlderCellOffset;
    const int y = static_cast<unsigned char>(s[5]) - kOlderCellOffset;
    return Got(kOlderMouseBytes, MouseInput(b, x, y, OlderEncodingRelease(b)));
  }
  // Parameter bytes, intermediate bytes, then the final byte.
  std::size_t i = 2;
  while (i < s.size() && i < kMaxSequence) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) return Dropped(i);  // no sequence: what came so far goes
    ++i;
  }
  if (i >= kMaxSequence) return Dropped(i);
  if (i >= s.size()) {
    // Cut short: the rest may come; if not, Esc and the next byte were
    // typed as Alt and a character.
    if (!flush) return {};
    return Got(2, Char(s[1], true));
  }
  const char final = s[i];
  const std::string_view params = s.substr(2, i - 2);
  const std::size_t used = i + 1;
  if (csi && !params.empty() && params[0] == kSgrMouse) {
    if (final != 'M' && final != 'm') return Dropped(used);
    const std::vector<int> p = Parameters(params.substr(1));
    if (p.size() != 3 || p[1] < 1 || p[2] < 1) return Dropped(used);
    return Got(used, MouseInput(p[0], p[1] - 1, p[2] - 1, final == 'm'));
  }
  const std::vector<int> p = Parameters(params);
  if (csi && final == kPositionFinal && PositionParameters(params) && (awaiting || p[0] != kKeyFirstParameter)) {
    Step step{Step::What::kPosition, used, {}, {}};
    step.position = {std::max(p[0], 1) - 1, std::max(p[1], 1) - 1};
    return step;
  }
  if (csi && final == 'Z') return Got(used, Key(KEY_BTAB));
  if (!csi && final == 'M') return Got(used, Key(KEY_ENTER));
  if (csi && final == '~') {
    const int key = TildeKey(p[0]);
    return key == 0 ? Dropped(used) : Got(used, Key(Modified(key, p.size() > 1 ? p[1] : 1)));
  }
  const int key = FinalKey(final);
  if (key == 0) return Dropped(used);
  // "CSI 1 ; m A", and some terminals' "SS3 m A".
  const int modifier = p.size() > 1 ? p[1] : p[0];
  return Got(used, Key(Modified(key, modifier)));
}

Step Decode(std::string_view s, bool flush, bool awaiting) {
  if (s[0] != kEsc) return Character(s, 0, false, flush);
  if (s.size() == 1) return flush ? Got(1, Char(kEsc, false)) : Step{};
  if (s[1] == kCsi || s[1] == kSs3) return Sequence(s, flush, awaiting);
  // Esc before Esc is the Esc key; before another character, Alt with it.
  if (s[1] == kEsc) return Got(1, Char(kEsc, false));
  return Character(s, 1, true, flush);
}

}  // namespace

bool OlderEncodingRelease(int button) {
  return (button & kButtonBits) == kReleasedButton && (button & kWheelUpButton) == 0 && (button & kMotionBit) == 0;
}

Input MouseInput(int button, int x, int y, bool release) {
  Input in;
  in.kind = Input::Kind::kMouse;
  in.mx = x;
  in.my = y;
  const int b = button & ~kModifierBits;
  if (b & kMotionBit) in.mouse = (b & kButtonBits) == 0 ? Input::Mouse::kDrag : Input::Mouse::kOther;
  else if (b == kWheelUpButton) in.mouse = Input::Mouse::kWheelUp;
  else if (b == kWheelDownButton) in.mouse = Input::Mouse::kWheelDown;
  else if (release) in.mouse = Input::Mouse::kRelease;
  else if (b == 0) in.mouse = Input::Mouse::kPress;
  else in.mouse = Input::Mouse::kOther;
  return in;
}

std::optional<Input> KeyDecoder::Decoded(bool flush) {
  while (!bytes_.empty()) {
    const Step step = Decode(bytes_, flush, awaiting_);
    if (step.what == Step::What::kMore) return std::nullopt;
    bytes_.erase(0, step.used);
    if (step.what == Step::What::kInput) return step.in;
    if (step.what == Step::What::kPosition && awaiting_) {
      // The answer; one that comes later is not awaited.
      position_ = step.position;
      awaiting_ = false;
    }
  }
  return std::nullopt;
}

std::optional<Input> KeyDecoder::Next(bool flush) {
  if (!decoded_.empty()) {
    const Input in = decoded_.front();
    decoded_.pop_front();
    return in;
  }
  return Decoded(flush);
}

std::optional<CursorPosition> KeyDecoder::TakePosition() {
  while (!position_ && awaiting_)
    if (std::optional<Input> in = Decoded(false)) decoded_.push_back(*in);
    else break;
  std::optional<CursorPosition> taken = position_;
  position_.reset();
  return taken;
}

}  // namespace terminal
