// The dialog's filtering and sorting past the rows read: what a changed
// filter or sort asks of the source, the rows found taken into the list,
// and the end of the searches. The search itself runs on its own thread
// (source_search.h); this is the host's side of it, on the UI thread.
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/terminal/ending_signals.h"
#include "platform/terminal/terminal_host.h"

namespace terminal {

namespace {

// Whether the rows found by `found` hold every row that `words` match: each
// word found is part of one of the new ones. A word kept as it was is
// looked up, not searched for, so that a long filter a few characters
// longer costs a pass, not the words times the words.
bool Narrower(const std::vector<std::string>& words, const std::vector<std::string>& found) {
  const std::unordered_set<std::string_view> kept(words.begin(), words.end());
  return std::all_of(found.begin(), found.end(), [&](const std::string& f) {
    return kept.count(f) != 0 || std::any_of(words.begin(), words.end(),
                                             [&](const std::string& w) { return w.find(f) != std::string::npos; });
  });
}

}  // namespace

void Host::SourceFilterChanged(List& list) {
  searchedFilter_ = list.Filter();
  searchedSort_ = {list.SortColumn(), list.SortReversed()};
  const std::vector<std::string>& words = list.FilterWordsUtf8();
  if (foundShown_ && !foundCut_ && Narrower(words, foundWords_)) {
    // Every row the source has for these words is in memory already, and
    // the list sorts them as the source would.
    search_->Drop();
    return;
  }
  if (words.size() > kMostSearchWords) {
    search_->Drop();
    notice_ = rt::FromUtf8("The filter has more than " + std::to_string(kMostSearchWords) +
                           " different words, too many to search for at the source: only the rows read are "
                           "filtered.");
    return;
  }
  if (words.empty()) {
    // The list's own rows answer the empty filter, in the meantime at least
    // when sorted; rows found sorted for no words stay, as near as those.
    if (foundShown_ && !foundWords_.empty()) {
      list.SwapRows(ownRows_);
      ownRows_.Clear();
      foundRows_.reset();
      foundShown_ = false;
      list.SetFilter(searchedFilter_);
    }
    if (searchedSort_.column < 0) {
      search_->Drop();
      notice_ = ownNotice_;
      return;
    }
    search_->Request({{}, list.VisibleColumns(), searchedSort_});
    notice_ = u"Sorting all rows at the source\u2026";
    return;
  }
  // Meanwhile the rows in memory are filtered and sorted as usual.
  search_->Request({words, list.VisibleColumns(), searchedSort_});
  notice_ = searchedSort_.column < 0 ? u"Filtering all rows at the source\u2026"
                                     : u"Filtering and sorting all rows at the source\u2026";
}

void Host::TakeSourceRows(List& list) {
  std::optional<BackgroundSearch::Outcome> outcome = search_->Take();
  if (!outcome) return;
  const bool filtered = !list.FilterWordsUtf8().empty();
  const bool sorted = list.SortColumn() >= 0;
  if (!outcome->error.empty()) {
    const std::string what = !filtered ? "Sorting" : sorted ? "Filtering and sorting" : "Filtering";
    const std::string done = !filtered ? "sorted" : sorted ? "filtered and sorted" : "filtered";
    notice_ = rt::FromUtf8(what + " at the source failed (" + outcome->error + "); only the rows read are " +
                           done + ".");
    return;
  }
  host::Recordset& rs = *outcome->result.rows;
  platform::ListRows rows;
  const std::int32_t n = rs.RecordCount();
  if (n > 0) rs.MoveFirst();
  for (std::int32_t i = 0; i < n; ++i) {
    if (i > 0) rs.MoveNext();
    rows.AddRecord(rs.CurrentRecord());
  }
  list.SwapRows(rows);
  if (!foundShown_) ownRows_ = std::move(rows);
  foundRows_ = std::move(outcome->result.rows);
  foundShown_ = true;
  foundWords_ = list.FilterWordsUtf8();
  foundCut_ = outcome->result.cut;
  const std::u32string filter = list.Filter();
  list.SetFilter(filter);
  const std::string count = std::to_string(n);
  if (!filtered)
    notice_ = rt::FromUtf8(foundCut_ ? "Sorted at the source: the first " + count + " of all rows are shown."
                                     : "Sorted at the source: all " + count + (n == 1 ? " row is" : " rows are") +
                                           " shown.");
  else
    notice_ = rt::FromUtf8(
        foundCut_ ? "More rows match at the source than the first " + count + " shown; type more to narrow them."
                  : "Filtered at the source: " + count + (n == 1 ? " row matches." : " rows match."));
}

void Host::EndSourceSearch() {
  search_.reset();  // interrupts what runs, and waits for it within its deadlines
  // A signal that came meanwhile (SIGTERM while a server keeps the search)
  // acts as it would have in the dialog.
  if (SignalPending()) screen_.CheckSignal();
  input_.wake = nullptr;
  input_.wakeFd = -1;
}

}  // namespace terminal
