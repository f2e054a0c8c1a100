// Ctrl+C while a query runs on a server: the program must not just end,
// which would leave the query running there, but ask the server to stop it
// first. While a CancelOnInterrupt lives, SIGINT is held back from this
// thread and a watcher thread takes it and calls `cancel`; the statement
// then fails, and EndIfInterrupted ends the program by the signal as it
// would have ended (a shell sees 128 + SIGINT).
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace pik_app {

class CancelOnInterrupt {
 public:
  explicit CancelOnInterrupt(std::function<void()> cancel);
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  bool Interrupted() const { return interrupted_; }
  // Once the statement has returned: stops watching and, when Ctrl+C came,
  // ends the program by SIGINT.
  void EndIfInterrupted();

 private:
  void Stop();

  std::function<void()> cancel_;
  sigset_t before_{};
  std::atomic<bool> stop_{false}, interrupted_{false};
  std::thread watcher_;
  bool stopped_ = false;
};

}  // namespace pik_app
