#include "apps/pik/interrupt.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace pik_app {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Sent by Stop to the watcher alone, so that it stops waiting at once
// instead of looking at a timeout whether it is still wanted.
const int kWakeSignal = SIGRTMIN;

using Clock = std::chrono::steady_clock;

timespec Left(Clock::time_point until) {
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {static_cast<std::time_t>(seconds.count()),
          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

}  // namespace

void EndBySignal(int signal) { _exit(kExitSignalBase + signal); }

// Static: no C symbol of the archive's for a program's own to clash with.
extern "C" {
static void EndOnSignal(int signal) { EndBySignal(signal); }
}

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
  sigaddset(&watched_, kWakeSignal);
  // Held back here before the watcher starts, so that it (and the thread
  // it starts for the cancel) inherits the mask and the signals can only
  // be taken by its wait.
  pthread_sigmask(SIG_BLOCK, &watched_, &before_);
  watcher_ = std::thread([this] { Watch(); });
}

int CancelOnInterrupt::Wait(const timespec* left) {
  for (;;) {
    const int s = left != nullptr ? sigtimedwait(&watched_, nullptr, left) : sigwaitinfo(&watched_, nullptr);
    if (stop_) return 0;
    // A wake that is not Stop's (sent from outside) is no reason to stop.
    if (s > 0 && s != kWakeSignal) return s;
    if (s < 0 && errno == EAGAIN) return 0;
  }
}

void CancelOnInterrupt::Watch() {
  const int s = Wait(nullptr);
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
    for (;;) {
      const timespec left = Left(until);
      if (Wait(&left) > 0) EndBySignal(s);
      if (stop_) return true;
      if (Clock::now() >= until) return false;
    }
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
  pthread_kill(watcher_.native_handle(), kWakeSignal);
  watcher_.join();
  if (signal_ != 0) EndBySignal(signal_);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void CancelOnInterrupt::EndIfInterrupted() { Stop(); }

CancelOnInterrupt::~CancelOnInterrupt() { Stop(); }

}  // namespace pik_app
