#include "platform/terminal/source_search.h"

#include <atomic>

#include "runtime/rt.h"

namespace terminal {

namespace {

std::atomic<bool> g_leftRunning{false};

}  // namespace

bool SearchLeftRunning() { return g_leftRunning; }

struct BackgroundSearch::State {
  explicit State(SourceSearch& s) : search(s) {}
  // Only while a search runs, so that no interruption is left over for the
  // next; with mutex held. Sent by the interrupter: a server that does not
  // answer the request holds no one who asks for it.
  void InterruptStale() {
    if (running != 0 && running != latest) {
      interruptFor = running;
      interrupts.notify_one();
    }
  }

  SourceSearch& search;
  mutable std::mutex mutex;
  std::condition_variable wake;        // for the search thread: a request, or the end
  std::condition_variable interrupts;  // for the interrupter: one wanted, or the end
  std::condition_variable done;        // an interruption sent, or a thread done
  std::uint64_t latest = 0;            // the newest request's number
  std::uint64_t running = 0;           // the one the thread runs, 0: none
  std::uint64_t interruptFor = 0;      // the search to interrupt, 0: none
  bool interrupting = false;           // the interrupter is in search.Interrupt
  std::optional<SearchRequest> pending;
  std::optional<Outcome> outcome;
  WakePipe ready;  // readable while outcome holds one
  bool stop = false;
  bool finished = false;             // the search thread is done
  bool interrupterFinished = false;  // and the interrupter
};

BackgroundSearch::BackgroundSearch(SourceSearch& search, SearchDeadlines deadlines)
    : state_(std::make_shared<State>(search)),
      deadlines_(deadlines),
      interrupter_([state = state_] { Interrupter(state); }),
      thread_([state = state_] { Work(state); }) {}

BackgroundSearch::~BackgroundSearch() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop = true;
    ++state_->latest;
    state_->InterruptStale();
  }
  state_->wake.notify_all();
  state_->interrupts.notify_all();
  if (!AwaitThreads(deadlines_.interrupted)) {
    state_->search.Abandon();
    if (!AwaitThreads(deadlines_.abandoned)) {
      // The source holds them and does not let go: they keep what they
      // share with this, and the program ends without waiting for them.
      g_leftRunning = true;
      interrupter_.detach();
      thread_.detach();
      return;
    }
  }
  interrupter_.join();
  thread_.join();
  // The source is the program's own again, for whatever it reads next.
  state_->search.ClearInterrupt();
}

bool BackgroundSearch::AwaitThreads(std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->done.wait_for(lock, deadline, [this] { return state_->finished && state_->interrupterFinished; });
}

void BackgroundSearch::Request(SearchRequest request) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->latest;
    state_->pending = std::move(request);
    state_->outcome.reset();
    state_->ready.Drain();
    state_->InterruptStale();
  }
  state_->wake.notify_all();
}

void BackgroundSearch::Drop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->latest;
  state_->pending.reset();
  state_->outcome.reset();
  state_->ready.Drain();
  state_->InterruptStale();
}

bool BackgroundSearch::Ready() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->outcome.has_value();
}

std::optional<BackgroundSearch::Outcome> BackgroundSearch::Take() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::optional<Outcome> out = std::move(state_->outcome);
  state_->outcome.reset();
  state_->ready.Drain();
  return out;
}

int BackgroundSearch::ReadyFd() const { return state_->ready.ReadFd(); }

void BackgroundSearch::Work(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.stop || s.pending.has_value(); });
    if (s.stop) break;
    if (s.interrupting) {
      // An interruption still under way was meant for the search before.
      s.done.wait(lock, [&s] { return !s.interrupting; });
      continue;
    }
    const SearchRequest request = std::move(*s.pending);
    s.pending.reset();
    const std::uint64_t number = s.latest;
    // Under the lock, so that no interruption of this search comes before it.
    s.search.ClearInterrupt();
    s.running = number;
    lock.unlock();
    Outcome outcome;
    try {
      outcome.result = s.search.Find(request);
    } catch (const rt::Error& e) {
      outcome.error = rt::ToUtf8(e.Description());
    } catch (const std::bad_alloc&) {
      outcome.error = "out of memory";
    }
    lock.lock();
    s.running = 0;
    // A stale outcome is dropped here, on this thread, where it was read.
    if (number == s.latest && !s.stop) {
      s.outcome = std::move(outcome);
      s.ready.Notify();
    }
  }
  s.finished = true;
  s.done.notify_all();
}

void BackgroundSearch::Interrupter(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.interrupts.wait(lock, [&s] { return s.stop || s.interruptFor != 0; });
    const std::uint64_t stale = s.interruptFor;
    s.interruptFor = 0;
    if (stale != 0 && stale == s.running) {
      // Outside the lock: the request may wait on the server. The search
      // thread starts no other search until it is sent.
      s.interrupting = true;
      lock.unlock();
      s.search.Interrupt();
      lock.lock();
      s.interrupting = false;
      s.done.notify_all();
      continue;
    }
    if (s.stop && s.interruptFor == 0) break;
  }
  s.interrupterFinished = true;
  s.done.notify_all();
}

}  // namespace terminal
