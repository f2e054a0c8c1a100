#include "apps/pik/interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <system_error>

namespace pik_app {

namespace {

// How often the watcher looks whether it is still wanted.
constexpr long kPollNanoseconds = 50'000'000;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void EndOnSignal(int signal) { EndBySignal(signal); }

using Clock = std::chrono::steady_clock;

}  // namespace

void EndBySignal(int signal) { _exit(kExitSignalBase + signal); }

void EndOnSignals() {
  for (int s : kEndingSignals) {
    struct sigaction now {};
    sigaction(s, nullptr, &now);
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = EndOnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(s, &sa, nullptr);
  }
}

CancelOnInterrupt::CancelOnInterrupt(std::function<void()> cancel, std::function<void()> abandon)
    : cancel_(std::move(cancel)), abandon_(std::move(abandon)) {
  sigemptyset(&watched_);
  for (int s : kEndingSignals) {
    struct sigaction now {};
    sigaction(s, nullptr, &now);
    if (now.sa_handler != SIG_IGN) sigaddset(&watched_, s);
  }
  // Held back here before the watcher starts, so that it (and the thread
  // it starts for the cancel) inherits the mask and the signals can only
  // be taken by its sigtimedwait.
  pthread_sigmask(SIG_BLOCK, &watched_, &before_);
  watcher_ = std::thread([this] { Watch(); });
}

void CancelOnInterrupt::Watch() {
  const timespec poll{0, kPollNanoseconds};
  int s = 0;
  while (!stop_ && s <= 0) s = sigtimedwait(&watched_, nullptr, &poll);
  if (s <= 0) return;
  signal_ = s;
  // The cancel goes out on a thread of its own, so that a server that
  // does not answer it holds up nothing. That thread is never joined: from
  // here on the program only ends.
  try {
    std::thread([cancel = cancel_] { cancel(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the cancel from here, the deadline after it.
    cancel_();
  }
  // Waits for the statement to come back, then after the deadline for the
  // dropped connection to bring it back; a second signal cuts it short.
  auto waitUntil = [&](Clock::time_point until) {
    while (!stop_ && Clock::now() < until)
      if (sigtimedwait(&watched_, nullptr, &poll) > 0) EndBySignal(s);
    return stop_.load();
  };
  if (waitUntil(Clock::now() + kCancelWait)) return;
  if (abandon_) abandon_();
  if (waitUntil(Clock::now() + kAbandonWait)) return;
  EndBySignal(s);
}

void CancelOnInterrupt::Stop() {
  if (stopped_) return;
  stopped_ = true;
  stop_ = true;
  watcher_.join();
  if (signal_ != 0) EndBySignal(signal_);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void CancelOnInterrupt::EndIfInterrupted() { Stop(); }

CancelOnInterrupt::~CancelOnInterrupt() { Stop(); }

}  // namespace pik_app
