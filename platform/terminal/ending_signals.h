// The signals that would end the program while the terminal is taken, and
// the suspension (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGUSR1, SIGUSR2, SIGTSTP): while caught, their handler only notes them,
// and the waiting loops give the terminal back and act on them, outside the
// handler. Inline, a change of the terminal's size is noted the same way.
#pragma once

namespace terminal {

// Catches them, except one the caller ignores (nohup, for one), which stays
// ignored; without restart, so that a blocked wait returns at once.
void CatchEndingSignals();
// The caller's handlers again.
void ReleaseEndingSignals();
// The signal that came and is yet to be acted on; 0: none.
int PendingSignal();
// Notes `signal` as if it had come (a hung-up terminal), or 0 once acted on.
void NotePendingSignal(int signal);

// SIGWINCH, for an inline region, which redraws itself at the new size.
void CatchResize();
void ReleaseResize();
// Whether the size changed since last asked.
bool TakeResize();

}  // namespace terminal
