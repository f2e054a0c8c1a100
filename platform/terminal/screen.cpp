#include "platform/terminal/screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

#include "platform/terminal/curses_frame.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/term_check.h"
#include "runtime/rt.h"

namespace terminal {

namespace {

// The fewest lines of a region: the frame's two, a list's header and one
// of its rows.
constexpr int kLeastRegionRows = 4;
// The size a terminal that does not tell its own is taken to have.
constexpr int kFallbackColumns = 80;
constexpr int kFallbackRows = 24;

void WriteAll(int fd, const char* bytes, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
}

// The screen that is taken, so that exit() gives it back too.
Screen* g_holder = nullptr;
bool g_atexit = false;
void ReleaseAtExit() {
  if (g_holder != nullptr) g_holder->Release();
}

constexpr char kMouseOn[] = "\033[?1002h\033[?1006h";
// Device status report 6: the terminal answers with its cursor's position.
constexpr char kAskCursorPosition[] = "\033[6n";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l";
constexpr char kBracketedPasteOn[] = "\033[?2004h";
constexpr char kBracketedPasteOff[] = "\033[?2004l";
constexpr char kPasteStartSequence[] = "\033[200~";
constexpr char kPasteEndSequence[] = "\033[201~";

}  // namespace

struct Screen::ShellMode {
  termios mode;
};

Screen::Screen(Device device) : device_(std::move(device)) {}

Screen::~Screen() {
  Release();
  if (screen_ != nullptr) {
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
  }
  CloseDevice();
}

void Screen::CloseDevice() {
  if (ownStreams_) {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    ownStreams_ = false;
  }
  in_ = out_ = nullptr;
}

void Screen::Open() {
  if (in_ != nullptr) return;
  if (device_.in != nullptr && device_.out != nullptr) {
    in_ = device_.in;
    out_ = device_.out;
  } else {
    std::FILE* in = std::fopen(device_.path.c_str(), "r");
    std::FILE* out = in == nullptr ? nullptr : std::fopen(device_.path.c_str(), "w");
    if (out == nullptr) {
      const int e = errno;
      if (in != nullptr) std::fclose(in);
      throw rt::Error(0, rt::FromUtf8("cannot open the terminal " + device_.path + ": " + std::strerror(e)));
    }
    in_ = in;
    out_ = out;
    ownStreams_ = true;
  }
  const std::string problem = CheckTerminalType(device_.term, fileno(out_));
  if (!problem.empty()) {
    CloseDevice();
    throw rt::Error(0, rt::FromUtf8(problem));
  }
}

Screen* Screen::Current() { return g_holder; }

void Screen::Write(const std::string& bytes) {
  if (out_ != nullptr) WriteAll(fileno(out_), bytes.data(), bytes.size());
}

void Screen::BeginFrame() {
  if (Inline()) frame_.Reset(region_.Columns(), region_.Rows());
  else frame_.Reset(COLS, LINES);
}

void Screen::ShowFrame() {
  if (!taken_) return;
  if (Inline()) {
    Write(region_.Paint(frame_));
    return;
  }
  CopyToCurses(frame_);
  refresh();
}

std::optional<CursorPosition> Screen::AskCursorPosition() {
  using Clock = std::chrono::steady_clock;
  Write(kAskCursorPosition);
  keys_.AwaitPosition();
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kPositionWaitMs);
  std::optional<CursorPosition> at = keys_.TakePosition();
  for (; !at; at = keys_.TakePosition()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    std::string bytes;
    const Wait w = ReadBytes(static_cast<int>(left), bytes);
    if (w == Wait::kBytes) keys_.Feed(bytes);
    else if (w == Wait::kTimeout || SignalPending() || hungUp_) break;  // a resize's signal waits on
  }
  keys_.StopAwaiting();
  return at;
}

void Screen::OpenRegion() {
  winsize ws{};
  const bool known = ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0;
  const int columns = known ? ws.ws_col : kFallbackColumns;
  const int rows = known ? ws.ws_row : kFallbackRows;
  // The cursor's row is of use only on a screen of a known height.
  std::optional<Region::Placement> at;
  if (known)
    if (const std::optional<CursorPosition> cursor = AskCursorPosition()) at = Region::Placement{*cursor, rows};
  Write(region_.Open(std::min(std::max(device_.inlineRows, kLeastRegionRows), rows), columns, at));
  // Made anew where the terminal did not answer: the reports would not
  // fit the region's cells.
  if (!region_.Placed()) SetMouseReports(false);
}

void Screen::TakeInline() {
  // The terminal's own mode, read anew each time: the shell may have
  // changed it while the program was suspended.
  const int fd = fileno(in_);
  shellMode_.reset();
  termios shell{};
  if (tcgetattr(fd, &shell) == 0) {
    shellMode_ = std::make_unique<ShellMode>(ShellMode{shell});
    // Each key as it is typed, unechoed, Enter as CR; Ctrl+C as a key
    // (as the whole screen has it), Ctrl+Z and Ctrl+\ still signals.
    termios mode = shell;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    mode.c_cc[VINTR] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
  }
  OpenRegion();
}

void Screen::ReleaseInline() {
  Write(region_.Close());
  if (shellMode_) tcsetattr(fileno(in_), TCSANOW, &shellMode_->mode);
}

Screen::Wait Screen::WaitForInput(int timeoutMs, int wakeFd) {
  if (in_ == nullptr) return Wait::kTimeout;
  pollfd p[] = {{fileno(in_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Wait::kInterrupted : Wait::kTimeout;
  if (ready == 0) return Wait::kTimeout;
  if (p[0].revents == 0) return Wait::kWoken;
  return Wait::kBytes;
}

Screen::Wait Screen::ReadBytes(int timeoutMs, std::string& bytes, int wakeFd) {
  bytes.clear();
  if (const Wait w = WaitForInput(timeoutMs, wakeFd); w != Wait::kBytes) return w;
  constexpr std::size_t kChunk = 256;
  char buf[kChunk];
  const ssize_t n = ::read(fileno(in_), buf, sizeof buf);
  if (n < 0 && errno == EINTR) return Wait::kInterrupted;
  if (n <= 0) {
    // The terminal is gone (hung up): the dialog ends as on the signal.
    hungUp_ = true;
    return Wait::kInterrupted;
  }
  bytes.assign(buf, static_cast<std::size_t>(n));
  return Wait::kBytes;
}

void Screen::Take() {
  if (taken_) return;
  Open();
  // Before ncurses starts: it puts handlers of its own where it finds the
  // default, and leaves them there.
  CatchSignals(device_.takeOverSignals);
  if (Inline()) {
    TakeInline();
    taken_ = true;
    g_holder = this;
    if (!g_atexit) {
      std::atexit(ReleaseAtExit);
      g_atexit = true;
    }
    return;
  }
  if (screen_ == nullptr) {
    const char* type = device_.term.empty() ? nullptr : device_.term.c_str();
    SCREEN* s = newterm(type, out_, in_);
    if (s == nullptr) {
      ReleaseSignals();
      throw rt::Error(0, u"cannot use the terminal");
    }
    screen_ = s;
    set_term(s);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(kEscDelayMs);
    wtimeout(stdscr, kInputTimeoutMs);
    // The marks of a bracketed paste as keys, which no terminal type names.
    define_key(kPasteStartSequence, kKeyPasteStart);
    define_key(kPasteEndSequence, kKeyPasteEnd);
    if (char* bound = keybound(KEY_MOUSE, 0)) {
      mouseKeyIsSgr_ = std::strchr(bound, '<') != nullptr;
      std::free(bound);
    }
    // Ctrl+C comes in as a key instead of SIGINT to the whole foreground
    // group: the shell that runs the program (`x=$(pik) || fallback`) is not
    // to be interrupted with it. Kept as the program's mode, so that it
    // holds again after a suspension; Release gives the terminal's own back.
    termios mode{};
    if (tcgetattr(fileno(in_), &mode) == 0) {
      mode.c_cc[VINTR] = _POSIX_VDISABLE;
      tcsetattr(fileno(in_), TCSANOW, &mode);
      def_prog_mode();
    }
  } else {
    set_term(static_cast<SCREEN*>(screen_));
    reset_prog_mode();
    clearok(curscr, TRUE);
  }
  curs_set(0);
  taken_ = true;
  g_holder = this;
  if (!g_atexit) {
    std::atexit(ReleaseAtExit);
    g_atexit = true;
  }
}

void Screen::Release() {
  if (!taken_) return;
  if (Inline()) {
    SetMouseReports(false);
    SetBracketedPaste(false);
    ReleaseInline();
  } else {
    set_term(static_cast<SCREEN*>(screen_));
    SetMouseReports(false);
    SetBracketedPaste(false);
    curs_set(1);
    endwin();
    std::fflush(out_);
  }
  taken_ = false;
  if (g_holder == this) g_holder = nullptr;
  ReleaseSignals();
  // One that came as the dialog ended, yet to be acted on: as it would
  // have been a moment later.
  if (const int s = TakePendingSignal(); s != 0) {
    if (s != SIGTSTP) endingSignal_ = s;
    PassOn(s, device_.takeOverSignals);
  }
}

Screen::SignalOutcome Screen::CheckSignal() {
  if (hungUp_) {
    hungUp_ = false;
    Release();
    endingSignal_ = SIGHUP;
    return SignalOutcome::kEnded;
  }
  const int s = TakePendingSignal();
  if (s == 0 && taken_ && TakeResize()) {
    winsize ws{};
    const bool known = ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    if (Inline()) {
      // Made anew at the new size; the frame is drawn again.
      // Lines the terminal re-wrapped may reach past the region: every line
      // from its top down goes.
      Write(region_.Close(known ? ws.ws_row : kFallbackRows));
      OpenRegion();
    } else if (known) {
      set_term(static_cast<SCREEN*>(screen_));
      resizeterm(ws.ws_row, ws.ws_col);
      clearok(curscr, TRUE);
    }
    return SignalOutcome::kRedraw;
  }
  if (s == 0) return SignalOutcome::kNone;
  Release();
  // The program's own disposition, now that the terminal is back: its
  // handler, or the default (which may end the program, or stop it, as
  // Ctrl+Z does).
  PassOn(s, device_.takeOverSignals);
  if (s == SIGTSTP) {
    // Going on: the screen again.
    Take();
    return SignalOutcome::kRedraw;
  }
  endingSignal_ = s;
  return SignalOutcome::kEnded;
}

void Screen::EndAsInterrupted() {
  Release();
  endingSignal_ = SIGINT;
}

// The host reads mouse reports itself: ncurses merges a press and a release
// that arrive together into one event, which loses clicks and double-clicks.
void Screen::SetMouseReports(bool on) {
  if (mouseOn_ == on || out_ == nullptr) return;
  // Inline, the reports' rows are the screen's: of no use where the
  // region's place on the screen is not known.
  if (on && Inline() && !region_.Placed()) return;
  const char* seq = on ? kMouseOn : kMouseOff;
  std::fflush(out_);
  WriteAll(fileno(out_), seq, std::strlen(seq));
  mouseOn_ = on;
}

void Screen::SetBracketedPaste(bool on) {
  if (bracketedPaste_ == on || out_ == nullptr) return;
  const char* seq = on ? kBracketedPasteOn : kBracketedPasteOff;
  std::fflush(out_);
  WriteAll(fileno(out_), seq, std::strlen(seq));
  bracketedPaste_ = on;
}

}  // namespace terminal
