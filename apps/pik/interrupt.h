// The signals that end pik, and how it ends on them: with 128 + the
// signal's number as a normal exit (130 for Ctrl+C, 143 for SIGTERM, 129
// for SIGHUP), so that a calling script goes on (`x=$(pik ...) || fallback`).
//
// A query running on a server must not just be left there: while a
// CancelOnInterrupt lives, SIGINT, SIGTERM and SIGHUP are held back from
// the program's threads and a watcher thread takes them. On the first it
// asks the server to stop the statement (`cancel`, on a thread of its own,
// since that request may wait on the server too); when the statement has
// not returned after kCancelWait, it drops the connection (`abandon`), and
// when even that brings nothing back within kAbandonWait, it ends the
// program itself. A second signal ends the program at once. The watcher
// waits without a timeout: once the statement is back, a signal of its own
// ends its wait at once, so that a read costs no wait for it. Nothing is on
// the terminal while a query runs (the dialog comes after), so nothing is
// left to give back then.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace pik_app {

// Signal n ends the program with this + n.
inline constexpr int kExitSignalBase = 128;
inline constexpr std::chrono::milliseconds kCancelWait{2000};
inline constexpr std::chrono::milliseconds kAbandonWait{500};

// Ends the program at once with kExitSignalBase + `signal`; safe in a
// signal handler.
[[noreturn]] void EndBySignal(int signal);

// From now on SIGINT, SIGTERM and SIGHUP end the program by EndBySignal,
// unless the caller ignores them (nohup). The dialog gives the terminal
// back on them on its own (terminal::Screen).
void EndOnSignals();

class CancelOnInterrupt {
 public:
  CancelOnInterrupt(std::function<void()> cancel, std::function<void()> abandon);
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  // Once the statement has returned (or failed): stops watching and, when
  // a signal came, ends the program by it. The destructor does the same.
  void EndIfInterrupted();

 private:
  void Watch();
  // Until an ending signal (its number), Stop (0) or, with `left`, that
  // time (0).
  int Wait(const timespec* left);
  void Stop();

  std::function<void()> cancel_, abandon_;
  sigset_t watched_{}, before_{};
  std::atomic<bool> stop_{false};
  std::atomic<int> signal_{0};
  std::thread watcher_;
  bool stopped_ = false;
};

}  // namespace pik_app
