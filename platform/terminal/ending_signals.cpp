/*
 * Swaps in handlers that do nothing but set a flag, and keeps the previous actions so that they
 * can be put back. Ordinary code polls the flags later, through PendingSignal and TakeResize.
 * Catch and release go in pairs: a second catch without a release would save the noting handler as
 * the previous one.
 */
#include "platform/terminal/ending_signals.h"

#include <csignal>
#include <cstddef>

namespace terminal {

namespace {

// Holds one signal only: a later one replaces it.
volatile std::sig_atomic_t g_signal = 0;
extern "C" void NoteSignal(int s) { g_signal = s; }
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGTSTP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_caught[kSignalCount] = {};

volatile std::sig_atomic_t g_resized = 0;
extern "C" void NoteResize(int) { g_resized = 1; }
struct sigaction g_previousResize;
bool g_resizeCaught = false;

}  // namespace

void CatchEndingSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction now {};
    sigaction(kSignals[i], nullptr, &now);
    // g_caught stays false here, so the release leaves this signal alone too.
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = NoteSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(kSignals[i], &sa, &g_previous[i]);
    g_caught[i] = true;
  }
}

void ReleaseEndingSignals() {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (g_caught[i]) {
      sigaction(kSignals[i], &g_previous[i], nullptr);
      g_caught[i] = false;
    }
}

int PendingSignal() { return g_signal; }
void NotePendingSignal(int signal) { g_signal = signal; }

void CatchResize() {
  // Drops a change noted before this region began.
  g_resized = 0;
  struct sigaction sa {};
  sa.sa_handler = NoteResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGWINCH, &sa, &g_previousResize);
  g_resizeCaught = true;
}

void ReleaseResize() {
  if (!g_resizeCaught) return;
  sigaction(SIGWINCH, &g_previousResize, nullptr);
  g_resizeCaught = false;
}

bool TakeResize() {
  if (g_resized == 0) return false;
  // Cleared before the caller redraws, so a change during the redraw is noted again.
  g_resized = 0;
  return true;
}

}  // namespace terminal
