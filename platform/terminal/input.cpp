#include "platform/terminal/input.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <chrono>
#include <csignal>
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
// A paste comes as fast as the terminal sends it: a pause this long
// without its end mark ends it as it stands (a mark that got lost).
constexpr int kPasteGapMs = 500;
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kBlank = U' ';

Input SignalInput(int signal) {
  Input in;
  in.kind = Input::Kind::kSignal;
  in.code = signal;
  return in;
}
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

std::optional<Input> InputReader::NextInline(int waitMs, int wake) {
  KeyDecoder& keys = screen_.Keys();
  if (std::optional<Input> in = keys.Next(false)) return in;
  // The rest of a sequence comes right behind its start, or never.
  const bool holding = keys.Holding();
  std::string bytes;
  switch (screen_.ReadBytes(holding ? kEscDelayMs : waitMs, bytes, holding ? -1 : wake)) {
    case Screen::Wait::kBytes: keys.Feed(bytes); return keys.Next(false);
    case Screen::Wait::kTimeout: return holding ? keys.Next(true) : std::nullopt;
    case Screen::Wait::kInterrupted:
    case Screen::Wait::kWoken: break;
  }
  return std::nullopt;
}

std::optional<Input> InputReader::NextCurses(int waitMs, int wake) {
  // What ncurses holds already first, then a wait of the program's own,
  // which work done elsewhere can end at once.
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  int r = wget_wch(stdscr, &ch);
  wtimeout(stdscr, kInputTimeoutMs);
  if (r == ERR) {
    if (waitMs <= 0 || screen_.WaitForInput(waitMs, wake) != Screen::Wait::kBytes) return std::nullopt;
    r = wget_wch(stdscr, &ch);
    if (r == ERR) return std::nullopt;
  }
  return FromCurses(r, ch);
}

std::optional<Input> InputReader::FromCurses(int r, wint_t ch) {
  Input in;
  if (r == KEY_CODE_YES) {
    if (ch == KEY_MOUSE) {
      // The terminal type's own mouse key, "ESC [ M" or "ESC [ <".
      if (ReadMouse(screen_.MouseKeyIsSgr(), in)) return in;
      return std::nullopt;
    }
    in.kind = Input::Kind::kKey;
    in.code = static_cast<int>(ch);
    return in;
  }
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
        return std::nullopt;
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

std::optional<Input> InputReader::Next(int waitMs, int wake) {
  if (!pushed_.empty()) {
    Input in = pushed_.front();
    pushed_.pop_front();
    return in;
  }
  return screen_.Inline() ? NextInline(waitMs, wake) : NextCurses(waitMs, wake);
}

std::optional<Input> InputReader::Signal() {
  switch (screen_.CheckSignal()) {
    case Screen::SignalOutcome::kNone: return std::nullopt;
    case Screen::SignalOutcome::kRedraw: return Input{};
    case Screen::SignalOutcome::kEnded: break;
  }
  return SignalInput(screen_.EndingSignal());
}

std::optional<Input> InputReader::Taken(Input in) {
  if (in.kind == Input::Kind::kChar && !in.alt && in.code == kCtrlC) {
    screen_.EndAsInterrupted();
    return SignalInput(SIGINT);
  }
  // Inline, reports outside the region have no cell of it; those in it
  // come with its cells.
  if (in.kind == Input::Kind::kMouse && screen_.Inline() && !screen_.MouseInRegion(in.mx, in.my))
    return std::nullopt;
  if (in.kind == Input::Kind::kKey && in.code == kKeyPasteStart) return ReadPaste();
  if (in.kind == Input::Kind::kKey && in.code == kKeyPasteEnd) return std::nullopt;  // the end of none
  return in;
}

Input InputReader::ReadPaste() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kGap = std::chrono::milliseconds(kPasteGapMs);
  Input paste;
  paste.kind = Input::Kind::kPaste;
  Clock::time_point quietUntil = Clock::now() + kGap;
  for (;;) {
    const std::optional<Input> in = Next(kPasteGapMs, -1);
    if (!in) {
      // A signal acts as it would anywhere; suspended, the paste goes on
      // after; an ending one is read next, after what was pasted so far.
      if (std::optional<Input> s = Signal()) {
        if (s->kind == Input::Kind::kSignal) {
          Unread(*s);
          break;
        }
        quietUntil = Clock::now() + kGap;
      }
      if (Clock::now() >= quietUntil) break;
      continue;
    }
    quietUntil = Clock::now() + kGap;
    if (in->kind == Input::Kind::kKey && in->code == kKeyPasteEnd) break;
    // Keys and mouse reports are none of the text; control characters
    // (line breaks, tabs, Esc) part words as blanks do.
    if (in->kind != Input::Kind::kChar) continue;
    if (in->alt) paste.text.push_back(kBlank);
    const auto c = static_cast<char32_t>(in->code);
    paste.text.push_back(c < kFirstPrintable || c == kDelete ? kBlank : c);
  }
  return paste;
}

Input InputReader::Read() {
  for (;;) {
    // Back from a suspension: nothing typed, but the screen is drawn anew.
    if (pushed_.empty())
      if (std::optional<Input> s = Signal()) return *s;
    std::optional<Input> in = Next(0, -1);
    if (!in) {
      // Nothing yet: what is ready elsewhere, then a wait that it can end.
      const bool holding = screen_.Inline() && screen_.Keys().Holding();
      if (!holding && wake && wake()) return Input{};
      in = Next(kInputTimeoutMs, wakeFd);
      if (!in) continue;
    }
    if (std::optional<Input> taken = Taken(*in)) return *taken;
  }
}

std::optional<Input> InputReader::ReadWaiting() {
  for (;;) {
    if (pushed_.empty())
      if (std::optional<Input> s = Signal()) return s;
    const std::optional<Input> in = Next(0, -1);
    if (!in) return std::nullopt;
    if (std::optional<Input> taken = Taken(*in)) return taken;
  }
}

}  // namespace terminal
