/*
 * Presents shared records and the list's own texts as one sequence of rows, kept as runs of
 * consecutive rows that come from consecutive places in one source. Reading a cell finds the run
 * of its row and turns the row into an index in that run's store, or in own_ when the run has
 * none. Appending lengthens the last run or starts another; changing a shared record copies it
 * into own_ and splits its run around the copy. Runs stay in row order without gaps or overlaps,
 * which the search for a row depends on.
 */
#include "platform/common/list_rows.h"

#include <algorithm>

namespace platform {

void ListRows::Clear() {
  runs_.clear();
  own_.Clear();
  count_ = 0;
  hint_ = 0;
}

std::int32_t ListRows::StartRun(const host::Record& record) {
  if (record.store == nullptr || record.index < 0 || record.index >= record.store->Count())
    rt::Raise(rt::err::kSubscriptOutOfRange);
  if (count_ == kMaxRows) rt::Raise(rt::err::kOutOfMemory);
  // The shared pointer keeps the store alive for as long as a run shows one of its records.
  runs_.push_back({record.store->shared_from_this(), record.index, 1, count_});
  return count_++;
}

std::int32_t ListRows::AddText(const rt::Text& text) {
  if (count_ == kMaxRows) rt::Raise(rt::err::kOutOfMemory);
  // The last run must also end where own_ ends. If it covers own rows 0 and 1 and SetCell has
  // since put a copied record in own row 2, the next text gets own row 3 and needs a run of its
  // own.
  const bool extends = !runs_.empty() && runs_.back().store == nullptr &&
                       runs_.back().first + runs_.back().count == own_.RowCount();
  if (!extends) runs_.reserve(runs_.size() + 1);  // so that a failure below leaves the rows as they were
  const std::int32_t own = own_.AddRow(text);
  if (extends) ++runs_.back().count;
  else runs_.push_back({nullptr, own, 1, count_});
  return count_++;
}

std::size_t ListRows::RunOf(std::int32_t row) const {
  if (row < 0 || row >= count_) rt::Raise(rt::err::kSubscriptOutOfRange);
  if (hint_ < runs_.size()) {
    const Run& h = runs_[hint_];
    if (row >= h.firstRow && row - h.firstRow < h.count) return hint_;
  }
  // Finds the first run that starts after the row; the one before it holds the row. With runs
  // starting at rows 0, 5 and 9, row 7 finds the third, so the index is 1.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), row,
                             [](std::int32_t r, const Run& run) { return r < run.firstRow; });
  hint_ = static_cast<std::size_t>(it - runs_.begin()) - 1;
  return hint_;
}

std::string_view ListRows::Cell(std::int32_t row, std::int32_t cell) const {
  const Run& run = runs_[RunOf(row)];
  const std::int32_t at = run.first + (row - run.firstRow);
  if (run.store == nullptr) return own_.Cell(at, cell);
  std::string_view out;
  run.store->Cell(at, cell, out);
  return out;
}

void ListRows::SetCell(std::int32_t row, std::int32_t cell, const rt::Text& text) {
  const std::size_t i = RunOf(row);
  Run& run = runs_[i];
  const std::int32_t at = run.first + (row - run.firstRow);
  if (run.store == nullptr) return own_.SetCell(at, cell, text);
  // The record is copied into a row of the list's own, which takes its place
  // between the records before and after it.
  std::vector<std::optional<std::string_view>> cells;
  run.store->ReadRecord(at, cells);
  // A failure on the way leaves at most a row of its own that no run shows.
  const std::int32_t own =
      own_.AddRow(cells.empty() ? rt::Text() : rt::FromWtf8(cells[0].value_or(std::string_view())));
  for (std::size_t c = 1; c < cells.size(); ++c)
    own_.SetCell(own, static_cast<std::int32_t>(c), rt::FromWtf8(cells[c].value_or(std::string_view())));
  own_.SetCell(own, cell, text);
  std::vector<Run> split;
  // One run becomes at most three, hence two extra places. Changing row 12 of a run with firstRow
  // 10, first 100 and count 5 leaves records 100 and 101, the own row at 12, then records 103 and
  // 104 from row 13.
  split.reserve(runs_.size() + 2);
  split.assign(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(i));
  const std::int32_t before = row - run.firstRow, after = run.count - before - 1;
  if (before > 0) split.push_back({run.store, run.first, before, run.firstRow});
  split.push_back({nullptr, own, 1, row});
  if (after > 0) split.push_back({run.store, at + 1, after, row + 1});
  split.insert(split.end(), runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs_.end());
  // Replaced only once the new list is complete, so a failure while building it leaves the old
  // runs in force.
  runs_ = std::move(split);
  hint_ = 0;
}

std::int32_t ListRows::SharedRows() const {
  std::int32_t n = 0;
  for (const Run& run : runs_)
    if (run.store != nullptr) n += run.count;
  return n;
}

}  // namespace platform
