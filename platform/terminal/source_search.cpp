#include "platform/terminal/source_search.h"

#include "runtime/rt.h"

namespace terminal {

BackgroundSearch::BackgroundSearch(SourceSearch& search) : search_(search), thread_([this] { Work(); }) {}

BackgroundSearch::~BackgroundSearch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    ++latest_;
    InterruptStale();
  }
  wake_.notify_all();
  thread_.join();
  // The source is the program's own again, for whatever it reads next.
  search_.ClearInterrupt();
}

void BackgroundSearch::InterruptStale() {
  // Only while a search runs, so that no interruption is left over for the next.
  if (running_ != 0 && running_ != latest_) search_.Interrupt();
}

void BackgroundSearch::Request(SearchRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++latest_;
    pending_ = std::move(request);
    outcome_.reset();
    ready_.Drain();
    InterruptStale();
  }
  wake_.notify_all();
}

void BackgroundSearch::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++latest_;
  pending_.reset();
  outcome_.reset();
  ready_.Drain();
  InterruptStale();
}

bool BackgroundSearch::Ready() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_.has_value();
}

std::optional<BackgroundSearch::Outcome> BackgroundSearch::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<Outcome> out = std::move(outcome_);
  outcome_.reset();
  ready_.Drain();
  return out;
}

void BackgroundSearch::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
    if (stop_) return;
    const SearchRequest request = std::move(*pending_);
    pending_.reset();
    const std::uint64_t number = latest_;
    // Under the lock, so that no interruption of this search comes before it.
    search_.ClearInterrupt();
    running_ = number;
    lock.unlock();
    Outcome outcome;
    try {
      outcome.result = search_.Find(request);
    } catch (const rt::Error& e) {
      outcome.error = rt::ToUtf8(e.Description());
    } catch (const std::bad_alloc&) {
      outcome.error = "out of memory";
    }
    lock.lock();
    running_ = 0;
    // A stale outcome is dropped here, on this thread, where it was read.
    if (number == latest_ && !stop_) {
      outcome_ = std::move(outcome);
      ready_.Notify();
    }
  }
}

}  // namespace terminal
