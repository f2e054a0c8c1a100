#include "platform/terminal/ending_signals.h"

#include <pthread.h>

#include <csignal>
#include <cstddef>

namespace terminal {

namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP};
constexpr std::size_t kCaughtCount = sizeof kCaught / sizeof kCaught[0];

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_resized = 0;

struct sigaction g_previous[kCaughtCount];
bool g_caught[kCaughtCount] = {};
struct sigaction g_previousResize;
bool g_resizeCaught = false;

}  // namespace

// Static: no symbol of the library's for a program's own to clash with.
extern "C" {
static void NoteSignal(int s) { g_signal = s; }

// A handler of the program's hears of the change too, at once.
static void NoteResize(int s, siginfo_t* info, void* context) {
  g_resized = 1;
  const struct sigaction& p = g_previousResize;
  if ((p.sa_flags & SA_SIGINFO) != 0) {
    if (p.sa_sigaction != nullptr) p.sa_sigaction(s, info, context);
  } else if (p.sa_handler != SIG_DFL && p.sa_handler != SIG_IGN && p.sa_handler != nullptr) {
    p.sa_handler(s);
  }
}
}

void CatchSignals(bool takeOver) {
  g_resized = 0;
  for (std::size_t i = 0; i < kCaughtCount; ++i) {
    struct sigaction now {};
    if (sigaction(kCaught[i], nullptr, &now) != 0) continue;
    // What the program ignores stays ignored; left to it, its own handler
    // stays too.
    if (now.sa_handler == SIG_IGN) continue;
    if (!takeOver && ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL)) continue;
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    if (sigaction(kCaught[i], &sa, &g_previous[i]) == 0) g_caught[i] = true;
  }
  // Also where the program has none: ncurses would put its own there, for
  // good.
  struct sigaction sa {};
  sa.sa_sigaction = NoteResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  if (sigaction(SIGWINCH, nullptr, &g_previousResize) == 0 && sigaction(SIGWINCH, &sa, nullptr) == 0)
    g_resizeCaught = true;
}

void ReleaseSignals() {
  sigset_t held, before;
  sigemptyset(&held);
  for (std::size_t i = 0; i < kCaughtCount; ++i)
    if (g_caught[i]) sigaddset(&held, kCaught[i]);
  if (g_resizeCaught) sigaddset(&held, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  for (std::size_t i = 0; i < kCaughtCount; ++i)
    if (g_caught[i]) {
      // Unless the program set a disposition of its own meanwhile.
      struct sigaction now {};
      if (sigaction(kCaught[i], nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
          now.sa_handler == NoteSignal)
        sigaction(kCaught[i], &g_previous[i], nullptr);
      g_caught[i] = false;
    }
  if (g_resizeCaught) {
    struct sigaction now {};
    if (sigaction(SIGWINCH, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
        now.sa_sigaction == NoteResize)
      sigaction(SIGWINCH, &g_previousResize, nullptr);
    g_resizeCaught = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int TakePendingSignal() {
  const int s = g_signal;
  g_signal = 0;
  return s;
}

bool SignalPending() { return g_signal != 0; }

void PassOn(int signal, bool takeOver) {
  struct sigaction now {};
  if (sigaction(signal, nullptr, &now) != 0) return;
  const bool isDefault = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
  if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) return;
  if (takeOver && isDefault && signal != SIGTSTP) return;
  std::raise(signal);
}

bool TakeResize() {
  if (g_resized == 0) return false;
  // Cleared before the caller redraws, so a change during the redraw is noted again.
  g_resized = 0;
  return true;
}

}  // namespace terminal
