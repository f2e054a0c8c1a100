// The signals that would end or stop the program while the terminal is
// taken (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, and SIGTSTP), and SIGWINCH, a change of the terminal's size.
//
// Which of them are caught is the host's option (screen.h): taken over,
// all but those the program ignores; left to the program, only those it
// left to their default action, which would end or stop it with the
// terminal taken. A caught signal's handler only notes it; the waiting
// loops give the terminal back and pass it on (PassOn), outside the
// handler. SIGWINCH is always noted, and passed on at once to a handler
// of the program's. Released, every disposition is the program's again,
// and so is the signal mask.
#pragma once

namespace terminal {

// Catches them, without restart, so that a blocked wait returns at once.
void CatchSignals(bool takeOver);
// The program's dispositions again (those it changed meanwhile stay its),
// with the signals held back meanwhile, so that none that comes is lost:
// one that comes then goes to the program's own disposition.
void ReleaseSignals();
// The signal caught and yet to be acted on, which is then no longer
// noted; 0: none.
int TakePendingSignal();
bool SignalPending();
// Once the terminal is given back: `signal` to what the program had for
// it. Taken over, a signal it left to its default is not passed on (the
// caller hears of it instead), but for SIGTSTP, which stops the program.
void PassOn(int signal, bool takeOver);

// Whether the size changed since last asked.
bool TakeResize();

}  // namespace terminal
