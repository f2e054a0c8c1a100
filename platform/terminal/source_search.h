// Filtering and sorting past the rows read. A program whose list holds only
// the first rows of a longer result gives the host a SourceSearch: the host
// then asks it, on a thread of its own, for the first rows in which every
// word of the filter is found, in the order of the list's sort, while the
// user goes on typing; a search that a newer filter or sort made stale is
// interrupted, and its rows are never shown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/data_access.h"
#include "platform/terminal/wake_pipe.h"
#include "runtime/export.h"

namespace terminal {

// The order of the rows asked for: by one column as the list sorts
// (SortKeyOf in list_view.h), rows that sort alike in the source's own order.
struct SearchSort {
  std::int32_t column = -1;  // from 0; -1: the source's own order
  bool reversed = false;
  bool operator==(const SearchSort&) const = default;
};

// A filter of more words than this is not asked of the source: each word
// is a condition of the query, and a server plans many of them so slowly
// (hundreds take minutes) that an interruption does not reach it.
inline constexpr std::size_t kMostSearchWords = 64;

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
  // From another thread, when an Interrupt did not bring a Find back: drops
  // what it waits on (the connection to a server that does not answer), so
  // that it fails at once; the source is of no use afterwards.
  virtual void Abandon() {}
};

// How long the end of the searches waits for the one that runs: for it to
// come back interrupted, then after Abandon; past that it is left running.
struct SearchDeadlines {
  std::chrono::milliseconds interrupted{2000};
  std::chrono::milliseconds abandoned{500};
};

// Whether a search was left running in its source (SearchDeadlines): the
// program is then to end without destroying the source, which the search
// still uses, and without waiting for it.
PIK_API bool SearchLeftRunning();

// The thread that runs the searches, one at a time, the newest request
// only; a second one sends the interruptions, which may wait on a server,
// so that no call here waits on the source. Every call is made from one
// thread, the UI's.
class BackgroundSearch {
 public:
  explicit BackgroundSearch(SourceSearch& search, SearchDeadlines deadlines = {});
  // Interrupts what runs and waits for the thread, within the deadlines:
  // a user who ends the dialog is not held by a server that does not answer.
  ~BackgroundSearch();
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
  int ReadyFd() const;

 private:
  // Shared with the thread, which outlives this when it is left running.
  struct State;
  static void Work(const std::shared_ptr<State>& state);
  // Sends the interruptions, which may wait on the source's server.
  static void Interrupter(const std::shared_ptr<State>& state);
  // Until both threads are done or `deadline` has passed: whether they are.
  bool AwaitThreads(std::chrono::milliseconds deadline);

  std::shared_ptr<State> state_;
  SearchDeadlines deadlines_;
  // Last: they start once the rest is set up.
  std::thread interrupter_;
  std::thread thread_;
};

}  // namespace terminal
