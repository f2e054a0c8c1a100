#include "platform/terminal/input.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"

namespace terminal {

namespace {
constexpr int kEsc = 27;
constexpr int kCtrlC = 3;
// The bytes of one mouse report come in one piece; a short wait covers a
// slow line.
constexpr int kMouseByteWaitMs = 50;
constexpr int kMaxReportDigits = 6;
}  // namespace

bool InputReader::ReadMouse(bool sgr, Input& in) {
  wtimeout(stdscr, kMouseByteWaitMs);
  auto next = [] { return wgetch(stdscr); };
  int b = 0, x = 0, y = 0;
  bool release = false;
  bool ok = true;
  if (sgr) {
    int* field[] = {&b, &x, &y};
    for (int f = 0; f < 3 && ok; ++f) {
      int c;
      int digits = 0;
      while ((c = next()) >= '0' && c <= '9' && digits < kMaxReportDigits) {
        *field[f] = *field[f] * 10 + (c - '0');
        ++digits;
      }
      // Digits, then ';' between the fields and 'M' (press) or 'm' (release) at the end.
      if (digits == 0 || (f < 2 && c != ';') || (f == 2 && c != 'M' && c != 'm')) ok = false;
      else release = c == 'm';
    }
    x -= 1;
    y -= 1;
  } else {
    int cb = next(), cx = next(), cy = next();
    if (cb == ERR || cx == ERR || cy == ERR) ok = false;
    b = cb - kOlderMouseOffset;
    x = cx - kOlderCellOffset;
    y = cy - kOlderCellOffset;
    release = OlderEncodingRelease(b);
  }
  wtimeout(stdscr, kInputTimeoutMs);
  if (!ok) return false;
  in = MouseInput(b, x, y, release);
  return true;
}

std::optional<Input> InputReader::ReadInline() {
  KeyDecoder& keys = screen_.Keys();
  if (std::optional<Input> in = keys.Next(false)) return in;
  // The rest of a sequence comes right behind its start, or never.
  const bool holding = keys.Holding();
  std::string bytes;
  switch (screen_.ReadBytes(holding ? kEscDelayMs : kInputTimeoutMs, bytes, holding ? -1 : wakeFd)) {
    case Screen::Wait::kBytes: keys.Feed(bytes); return keys.Next(false);
    case Screen::Wait::kTimeout: return holding ? keys.Next(true) : std::nullopt;
    case Screen::Wait::kInterrupted:
    case Screen::Wait::kWoken: break;
  }
  return std::nullopt;
}

Input InputReader::Read() {
  for (;;) {
    if (!pushed_.empty()) {
      Input in = pushed_.front();
      pushed_.pop_front();
      return in;
    }
    // Back from a suspension: nothing typed, but the screen is drawn anew.
    if (screen_.CheckSignal()) return Input{};
    if (screen_.Inline()) {
      std::optional<Input> in = ReadInline();
      if (!in) {
        if (!screen_.Keys().Holding() && wake && wake()) return Input{};
        continue;
      }
      if (in->kind == Input::Kind::kChar && !in->alt && in->code == kCtrlC) screen_.EndAsInterrupted();
      // Reports outside the region have no cell of it.
      if (in->kind == Input::Kind::kMouse && !screen_.MouseInRegion(in->mx, in->my)) continue;
      return *in;
    }
    // What ncurses holds already first, then a wait of the program's own,
    // which work done elsewhere can end at once.
    wtimeout(stdscr, 0);
    wint_t ch = 0;
    int r = wget_wch(stdscr, &ch);
    wtimeout(stdscr, kInputTimeoutMs);
    if (r == ERR) {
      // Nothing yet: look at the signals again, and at what is ready.
      if (wake && wake()) return Input{};
      if (screen_.WaitForInput(kInputTimeoutMs, wakeFd) == Screen::Wait::kBytes) {
        r = wget_wch(stdscr, &ch);
        if (r == ERR) continue;
      } else {
        continue;
      }
    }
    Input in;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_MOUSE) {
        // The terminal type's own mouse key, "ESC [ M" or "ESC [ <".
        if (ReadMouse(screen_.MouseKeyIsSgr(), in)) return in;
        continue;
      }
      in.kind = Input::Kind::kKey;
      in.code = static_cast<int>(ch);
      return in;
    }
    if (ch == kCtrlC) screen_.EndAsInterrupted();
    in.kind = Input::Kind::kChar;
    in.code = static_cast<int>(ch);
    if (ch == kEsc) {
      // Esc with a character right behind it is that character with Alt,
      // unless it starts a mouse report.
      wtimeout(stdscr, 0);
      wint_t next = 0;
      int r2 = wget_wch(stdscr, &next);
      if (r2 == OK && next == '[') {
        wint_t third = 0;
        int r3 = wget_wch(stdscr, &third);
        wtimeout(stdscr, kInputTimeoutMs);
        if (r3 == OK && (third == '<' || third == 'M')) {
          if (ReadMouse(third == '<', in)) return in;
          continue;
        }
        in.code = '[';
        in.alt = true;
        if (r3 != ERR) {
          Input after;
          after.kind = r3 == KEY_CODE_YES ? Input::Kind::kKey : Input::Kind::kChar;
          after.code = static_cast<int>(third);
          pushed_.push_back(after);
        }
        return in;
      }
      wtimeout(stdscr, kInputTimeoutMs);
      if (r2 == OK && next != kEsc) {
        in.code = static_cast<int>(next);
        in.alt = true;
      } else if (r2 != ERR) {
        Input after;
        after.kind = r2 == KEY_CODE_YES ? Input::Kind::kKey : Input::Kind::kChar;
        after.code = static_cast<int>(next);
        pushed_.push_back(after);
      }
    }
    return in;
  }
}

}  // namespace terminal
