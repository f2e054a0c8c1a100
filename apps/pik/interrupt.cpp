#include "apps/pik/interrupt.h"

#include <pthread.h>

#include <ctime>

namespace pik_app {

namespace {
// How often the watcher looks whether it is still wanted.
constexpr long kPollNanoseconds = 50'000'000;
}  // namespace

CancelOnInterrupt::CancelOnInterrupt(std::function<void()> cancel) : cancel_(std::move(cancel)) {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  // Held back here before the watcher starts, so that it inherits the mask
  // and the signal can only be taken by its sigtimedwait.
  pthread_sigmask(SIG_BLOCK, &interrupt, &before_);
  watcher_ = std::thread([this, interrupt] {
    const timespec poll{0, kPollNanoseconds};
    while (!stop_) {
      if (sigtimedwait(&interrupt, nullptr, &poll) == SIGINT) {
        interrupted_ = true;
        cancel_();
      }
    }
  });
}

void CancelOnInterrupt::Stop() {
  if (stopped_) return;
  stopped_ = true;
  stop_ = true;
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void CancelOnInterrupt::EndIfInterrupted() {
  Stop();
  if (!interrupted_) return;
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
}

CancelOnInterrupt::~CancelOnInterrupt() { Stop(); }

}  // namespace pik_app
