// Filtering and sorting past the rows read. A program whose list holds only
// the first rows of a longer result gives the host a SourceSearch: the host
// then asks it, on a thread of its own, for the first rows in which every
// word of the filter is found, in the order of the list's sort, while the
// user goes on typing; a search that a newer filter or sort made stale is
// interrupted, and its rows are never shown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/data_access.h"
#include "platform/terminal/wake_pipe.h"

namespace terminal {

// The order of the rows asked for: by one column as the list sorts
// (SortKeyOf in list_view.h), rows that sort alike in the source's own order.
struct SearchSort {
  std::int32_t column = -1;  // from 0; -1: the source's own order
  bool reversed = false;
  bool operator==(const SearchSort&) const = default;
};

struct SearchRequest {
  // The filter's words, folded as the list folds them (Fold), in UTF-8;
  // none: every row.
  std::vector<std::string> words;
  // The columns they are looked for in: the list's visible ones, from 0.
  std::vector<std::int32_t> columns;
  SearchSort sort;
};

struct SearchResult {
  // Open and read whole (a client cursor): its records become the list's rows.
  std::unique_ptr<host::Recordset> rows;
  // Whether more rows matched than were read.
  bool cut = false;
};

class SourceSearch {
 public:
  virtual ~SourceSearch() = default;
  // Runs on the search thread; raises an rt::Error when the source fails,
  // and when Interrupt stopped it.
  virtual SearchResult Find(const SearchRequest& request) = 0;
  // From another thread: stops a Find that runs, as soon as the source
  // can; also one that has yet to reach the source's statement, so the
  // interruption holds until ClearInterrupt.
  virtual void Interrupt() = 0;
  // Called before each Find and once the searches are over, never while
  // a Find runs: an earlier interruption does not stop what comes next.
  virtual void ClearInterrupt() {}
};

// The thread that runs the searches, one at a time, the newest request
// only. Every call is made from one thread, the UI's.
class BackgroundSearch {
 public:
  explicit BackgroundSearch(SourceSearch& search);
  ~BackgroundSearch();  // interrupts what runs and waits for the thread
  BackgroundSearch(const BackgroundSearch&) = delete;
  BackgroundSearch& operator=(const BackgroundSearch&) = delete;

  // Asks for `request`; any earlier one is stale from now on.
  void Request(SearchRequest request);
  // No search is wanted any more: what runs is interrupted.
  void Drop();
  // Whether the newest request has an outcome to Take; safe from any thread.
  bool Ready() const;
  struct Outcome {
    SearchResult result;
    std::string error;  // empty: found
  };
  // The newest request's outcome, once; nullopt while it runs.
  std::optional<Outcome> Take();
  // Readable while there is an outcome to Take, for a wait on input.
  int ReadyFd() const { return ready_.ReadFd(); }

 private:
  void Work();
  void InterruptStale();  // with mutex_ held

  SourceSearch& search_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t latest_ = 0;   // the newest request's number
  std::uint64_t running_ = 0;  // the one the thread runs, 0: none
  std::optional<SearchRequest> pending_;
  std::optional<Outcome> outcome_;
  WakePipe ready_;  // readable while outcome_ holds one
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is set up
};

}  // namespace terminal
