#include "platform/terminal/screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/term_check.h"
#include "runtime/rt.h"

namespace terminal {

namespace {

// The handler only notes the signal; the waiting loops give the screen back
// and then end the program with it, outside the handler.
volatile std::sig_atomic_t g_signal = 0;
extern "C" void NoteSignal(int s) { g_signal = s; }
// Every signal that would end the program with the terminal still taken,
// and the suspension.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_caught[kSignalCount] = {};

void CatchSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    // A signal that the caller ignores stays ignored (nohup, for one).
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns at once
    sigaction(kSignals[i], &sa, &g_previous[i]);
    g_caught[i] = true;
  }
}

void ReleaseSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (g_caught[i]) {
      sigaction(kSignals[i], &g_previous[i], nullptr);
      g_caught[i] = false;
    }
}

// The screen that is taken, so that exit() gives it back too.
Screen* g_holder = nullptr;
bool g_atexit = false;
void ReleaseAtExit() {
  if (g_holder != nullptr) g_holder->Release();
}

// A program ended by signal n exits with this + n, as shells show it.
constexpr int kExitSignalBase = 128;

// Esc alone, not the start of a key's sequence, after this long.
constexpr int kEscDelayMs = 25;

constexpr char kMouseOn[] = "\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l";

}  // namespace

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

void Screen::Take() {
  if (taken_) return;
  Open();
  CatchSignals();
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
  set_term(static_cast<SCREEN*>(screen_));
  SetMouseReports(false);
  curs_set(1);
  endwin();
  std::fflush(out_);
  taken_ = false;
  if (g_holder == this) g_holder = nullptr;
  ReleaseSignals();
}

bool Screen::CheckSignal() {
  const int s = g_signal;
  if (s == 0) return false;
  g_signal = 0;
  Release();
  if (s == SIGTSTP) {
    // Suspended (Ctrl+Z): the terminal as it was until the program goes on,
    // then the screen again.
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    Take();
    return true;
  }
  std::_Exit(kExitSignalBase + s);
}

void Screen::EndAsInterrupted() {
  Release();
  std::_Exit(kExitSignalBase + SIGINT);
}

// The host reads mouse reports itself: ncurses merges a press and a release
// that arrive together into one event, which loses clicks and double-clicks.
void Screen::SetMouseReports(bool on) {
  if (mouseOn_ == on || out_ == nullptr) return;
  const char* seq = on ? kMouseOn : kMouseOff;
  std::fflush(out_);
  for (std::size_t done = 0, n = std::strlen(seq); done < n;) {
    ssize_t w = ::write(fileno(out_), seq + done, n - done);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  mouseOn_ = on;
}

}  // namespace terminal
