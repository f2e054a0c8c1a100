#include "platform/terminal/list_view.h"

#include <bit>
#include <cwctype>
#include <numeric>
#include <unordered_set>

#include "platform/common/cell_number.h"
#include "platform/terminal/cells.h"

namespace terminal {

namespace {

// Parts the folded columns of a row in the filter's index: no typed word
// holds it, so a word never matches across two columns.
constexpr char kColumnBreak = '\x1f';
constexpr char32_t kWordBreak = U' ';
// The narrowest a fitted column gets: one character and the blank after it.
constexpr int kNarrowestFitted = 2;

// A cell folded, as UTF-8 (what is no character as U+FFFD, as drawn).
void AppendFolded(std::string& out, std::string_view cell) {
  for (std::size_t i = 0; i < cell.size();) {
    const unsigned char b = static_cast<unsigned char>(cell[i]);
    if (b < 0x80) {  // the common case, without a call per byte
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      ++i;
      continue;
    }
    const rt::Decoded d = DecodeStored(cell, i);
    rt::AppendUtf8(out, Fold(d.codePoint));
    i += d.length;
  }
}

}  // namespace

char32_t Fold(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  const wint_t lower = std::towlower(static_cast<wint_t>(c));
  // Folding keeps the text valid: nothing becomes a surrogate or leaves the range.
  return (lower >= 0xD800 && lower <= 0xDFFF) || lower > 0x10FFFF ? c : static_cast<char32_t>(lower);
}

std::string FoldUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFolded(out, text);
  return out;
}

bool FoldedHolds(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  // One pass over an ASCII text, which folds byte for byte (a folded word's
  // letters are small already); a match in the ASCII part before any other
  // character is a match in the folded whole, as folding goes character by
  // character. The first character that is not ASCII: the whole folded.
  auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  const auto first = static_cast<unsigned char>(word[0]);
  const std::size_t n = text.size();
  for (std::size_t at = 0; at < n; ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) return FoldUtf8(text).find(word) != std::string::npos;
    if (folded(c) != first || n - at < word.size()) continue;
    std::size_t k = 1;
    for (; k < word.size(); ++k) {
      const auto t = static_cast<unsigned char>(text[at + k]);
      if (t >= 0x80) return FoldUtf8(text).find(word) != std::string::npos;
      if (folded(t) != static_cast<unsigned char>(word[k])) break;
    }
    if (k == word.size()) return true;
  }
  return false;
}

// Numbers by their value before texts, texts by their letters without
// case, empty cells (blanks only) last; a rank byte first, then the number
// as bytes that order as its value, or the folded text.
std::string SortKeyOf(std::string_view cell) {
  constexpr char kNumber = 1;
  constexpr char kText = 2;
  constexpr char kEmpty = 3;
  constexpr int kByteBits = 8;
  constexpr int kDoubleBits = 64;
  constexpr std::uint64_t kByteMask = 0xFF;
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << (kDoubleBits - 1);
  std::string key;
  double number = 0;
  if (platform::ParseCellNumber(cell, number)) {
    // The bits of a double order as its value once the sign is turned
    // around: negatives all flipped, positives with the sign bit set.
    // Zero has one key, whatever its sign.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(number == 0 ? 0.0 : number);
    const std::uint64_t ordered = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
    key.push_back(kNumber);
    for (int shift = kDoubleBits - kByteBits; shift >= 0; shift -= kByteBits)
      key.push_back(static_cast<char>((ordered >> static_cast<unsigned>(shift)) & kByteMask));
    return key;
  }
  key.push_back(kText);
  AppendFolded(key, cell);
  if (key.find_first_not_of(' ', 1) == std::string::npos) key[0] = kEmpty;
  return key;
}

// ------------------------------------------------------------ the rows

void List::Changed() {
  indexed_ = false;
  index_.clear();
  indexStart_.clear();
  natural_.clear();
  sorted_.clear();
  matched_.clear();
  if (sortColumn_ >= 0) ApplySort();
  if (!words_.empty()) ApplyFilter(false);
  Rebuild();
}

void List::ListItemsClear() {
  StoredList::ListItemsClear();
  top_ = 0;
  Changed();
}

void List::SwapRows(platform::ListRows& rows) {
  StoredList::SwapRows(rows);
  top_ = 0;
  Changed();
}

void List::ColumnHeadersAdd(const rt::Text& text, float width) {
  StoredList::ColumnHeadersAdd(text, width);
  Changed();
}

// Filling the list must stay an append: what depends on the rows is worked
// out again only once it is needed, and thrown away only if it was.
void List::CellsChanged() {
  if (indexed_ || !sorted_.empty() || !natural_.empty() || !all_) Changed();
}

host::ListItem List::ListItemsAdd(const std::optional<rt::Text>& value) {
  host::ListItem item = StoredList::ListItemsAdd(value);
  CellsChanged();
  return item;
}

host::ListItem List::ListItemsAddRecord(const host::Record& record) {
  host::ListItem item = StoredList::ListItemsAddRecord(record);
  CellsChanged();
  return item;
}

void List::SetSubItemText(std::int32_t index, rt::Int16 i, const rt::Text& text) {
  StoredList::SetSubItemText(index, i, text);
  CellsChanged();
}

std::vector<std::int32_t> List::VisibleColumns() const {
  std::vector<std::int32_t> out;
  const auto& cols = Columns();
  for (std::size_t c = 0; c < cols.size(); ++c)
    if (ColumnCells(cols[c].width) > 0) out.push_back(static_cast<std::int32_t>(c));
  return out;
}

void List::BuildIndex() {
  if (indexed_) return;
  const std::vector<std::int32_t> visible = VisibleColumns();
  const std::int32_t n = RowCount();
  index_.clear();
  indexStart_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t r = 0; r < n; ++r) {
    indexStart_[static_cast<std::size_t>(r)] = index_.size();
    for (std::int32_t c : visible) {
      AppendFolded(index_, ShownPart(CellUtf8(r, c)));
      index_.push_back(kColumnBreak);
    }
  }
  indexStart_[static_cast<std::size_t>(n)] = index_.size();
  indexed_ = true;
}

bool List::RowMatches(std::int32_t row) const {
  const std::size_t from = indexStart_[static_cast<std::size_t>(row)];
  const std::string_view text(index_.data() + from, indexStart_[static_cast<std::size_t>(row) + 1] - from);
  for (const std::string& w : wordsUtf8_)
    if (text.find(w) == std::string_view::npos) return false;
  return true;
}

void List::Rebuild() {
  const std::int32_t n = RowCount();
  all_ = matched_.empty() && sorted_.empty();
  shown_.clear();
  if (all_) return;
  shown_.reserve(static_cast<std::size_t>(n));
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t row = sorted_.empty() ? k : sorted_[static_cast<std::size_t>(k)];
    if (matched_.empty() || matched_[static_cast<std::size_t>(row)]) shown_.push_back(row);
  }
}

// ------------------------------------------------------------ the view

std::int32_t List::Shown() const { return all_ ? RowCount() : static_cast<std::int32_t>(shown_.size()); }

std::int32_t List::RowAt(std::int32_t at) const {
  if (at < 0 || at >= Shown()) return -1;
  return all_ ? at : shown_[static_cast<std::size_t>(at)];
}

std::int32_t List::SelectedAt() const {
  if (selected_ < 0) return -1;
  if (all_) return selected_;
  for (std::size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i] == selected_) return static_cast<std::int32_t>(i);
  return -1;
}

void List::KeepInView() {
  const std::int32_t at = SelectedAt();
  if (at >= 0) {
    if (at < top_) top_ = at;
    else if (at >= top_ + page_) top_ = at - page_ + 1;
  }
  Scroll(0);
}

void List::Select(std::int32_t row) {
  StoredList::Select(row);
  KeepInView();
}

void List::SelectAt(std::int32_t at) { Select(RowAt(at)); }

void List::SetPage(int rows) {
  rows = std::max(1, rows);
  if (rows == page_) {
    Scroll(0);
    return;
  }
  // A new size (the terminal was resized): the selection stays in view.
  page_ = rows;
  KeepInView();
}

void List::MoveSelection(std::int32_t delta) {
  const std::int32_t n = Shown();
  if (n == 0) return;
  const std::int32_t at = SelectedAt();
  if (at < 0) {
    SelectAt(0);
    return;
  }
  const std::int64_t to = std::int64_t{at} + delta;
  SelectAt(static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, n - 1)));
}

void List::Scroll(std::int32_t delta) {
  const std::int64_t to = std::int64_t{top_} + delta;
  ScrollTo(static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, INT32_MAX)));
}

void List::ScrollTo(std::int32_t top) {
  const std::int64_t last = std::max<std::int64_t>(0, std::int64_t{Shown()} - page_);
  top_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(top, 0, last));
}

void List::SetSideways(const std::vector<int>& widths, int room) {
  sideWidths_ = widths;
  sideRoom_ = room;
  int total = 0, start = 0;
  for (int w : widths) total = std::min(kMaxCells, total + w);
  // All in view: nothing to scroll. Otherwise the view starts where a
  // column does, at the latest where the last one starts.
  if (total <= room) {
    left_ = 0;
    return;
  }
  int fit = 0;
  for (int w : widths) {
    if (w == 0) continue;
    if (start <= left_) fit = start;
    start += w;
  }
  left_ = fit;
}

void List::ScrollSideways(int step) {
  std::vector<int> starts;
  int total = 0;
  for (int w : sideWidths_) {
    if (w == 0) continue;
    starts.push_back(total);
    total = std::min(kMaxCells, total + w);
  }
  if (step > 0) {
    if (left_ + sideRoom_ >= total) return;
    for (int s : starts)
      if (s > left_) {
        left_ = s;
        return;
      }
  } else if (step < 0) {
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
      if (*it < left_) {
        left_ = *it;
        return;
      }
  }
}

// ------------------------------------------------------------ the filter

void List::SetFilter(std::u32string filter) {
  const bool narrower = filter.compare(0, filter_.size(), filter_) == 0;
  if (filter != filter_) cursor_ = filter.size();
  filter_ = std::move(filter);
  words_.clear();
  wordsUtf8_.clear();
  // A word again narrows nothing more: each is searched for once, however
  // often a paste repeats it.
  std::unordered_set<std::string> seen;
  std::u32string word;
  auto flush = [&] {
    if (word.empty()) return;
    std::string utf8;
    for (char32_t c : word) rt::AppendUtf8(utf8, c);
    if (seen.insert(utf8).second) {
      words_.push_back(word);
      wordsUtf8_.push_back(std::move(utf8));
    }
    word.clear();
  };
  for (char32_t c : filter_) {
    if (c == kWordBreak) flush();
    else word.push_back(Fold(c));
  }
  flush();

  ApplyFilter(narrower);
  Rebuild();
  if (selected_ < 0 || SelectedAt() < 0) SelectFirst();
  else KeepInView();
}

void List::ApplyFilter(bool narrower) {
  const std::int32_t n = RowCount();
  if (words_.empty()) {
    matched_.clear();
    return;
  }
  BuildIndex();
  // A longer filter keeps a subset of the rows: only those are searched.
  if (!narrower || matched_.size() != static_cast<std::size_t>(n)) matched_.assign(static_cast<std::size_t>(n), 1);
  for (std::int32_t r = 0; r < n; ++r)
    if (matched_[static_cast<std::size_t>(r)] && !RowMatches(r)) matched_[static_cast<std::size_t>(r)] = 0;
}

// Each edit sets the new text, then puts the cursor where the edit leaves it.
void List::InsertFilter(std::u32string_view text) {
  const std::size_t room = kLongestFilter - std::min(kLongestFilter, filter_.size());
  text = text.substr(0, room);
  if (text.empty()) return;
  std::u32string f = filter_;
  const std::size_t at = cursor_;
  f.insert(at, text);
  SetFilter(std::move(f));
  cursor_ = at + text.size();
}

void List::BackspaceFilter() {
  if (cursor_ == 0) return;
  std::u32string f = filter_;
  const std::size_t at = cursor_ - 1;
  f.erase(at, 1);
  SetFilter(std::move(f));
  cursor_ = at;
}

void List::DeleteFilterToStart() {
  SetFilter(filter_.substr(cursor_));
  cursor_ = 0;
}

void List::DeleteFilterWordBefore() {
  std::size_t from = cursor_;
  while (from > 0 && filter_[from - 1] == kWordBreak) --from;
  while (from > 0 && filter_[from - 1] != kWordBreak) --from;
  const std::size_t at = from;
  SetFilter(filter_.substr(0, from) + filter_.substr(cursor_));
  cursor_ = at;
}

std::vector<bool> List::Matches(const std::u32string& cps) const {
  std::vector<bool> marks(cps.size(), false);
  if (words_.empty()) return marks;
  std::u32string folded(cps.size(), U'\0');
  for (std::size_t i = 0; i < cps.size(); ++i) folded[i] = Fold(cps[i]);
  for (const std::u32string& w : words_)
    for (std::size_t at = folded.find(w); at != std::u32string::npos; at = folded.find(w, at + 1))
      for (std::size_t k = 0; k < w.size(); ++k) marks[at + k] = true;
  return marks;
}

// ------------------------------------------------------------ the sort

void List::SortBy(std::int32_t column) {
  if (column < 0 || static_cast<std::size_t>(column) >= Columns().size()) return;
  sortReversed_ = column == sortColumn_ && !sortReversed_;
  sortColumn_ = column;
  ApplySort();
  Rebuild();
  KeepInView();
}

void List::ApplySort() {
  const std::int32_t n = RowCount();
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (std::int32_t r = 0; r < n; ++r) keys.push_back(SortKeyOf(ShownPart(CellUtf8(r, sortColumn_))));
  sorted_.resize(static_cast<std::size_t>(n));
  std::iota(sorted_.begin(), sorted_.end(), 0);
  // Rows that sort alike keep the list's own order, both ways.
  std::stable_sort(sorted_.begin(), sorted_.end(), [&](std::int32_t a, std::int32_t b) {
    const std::string& ka = keys[static_cast<std::size_t>(a)];
    const std::string& kb = keys[static_cast<std::size_t>(b)];
    return sortReversed_ ? kb < ka : ka < kb;
  });
}

// ------------------------------------------------------------ widths

std::vector<int> List::ColumnWidths() const {
  std::vector<int> out;
  for (const Column& c : Columns()) out.push_back(ColumnCells(c.width));
  return out;
}

std::vector<int> List::FittedWidths(int room) {
  std::vector<int> widths = ColumnWidths();
  if (natural_.empty()) {
    natural_.assign(widths.size(), 0);
    for (std::size_t c = 0; c < widths.size(); ++c) {
      if (widths[c] == 0) continue;
      int w = CellWidth(Columns()[c].text);
      for (std::int32_t r = 0; r < RowCount(); ++r)
        w = std::max(w, CellWidthUtf8(CellUtf8(r, static_cast<std::int32_t>(c))));
      natural_[c] = std::min(kMaxCells, std::max(1, w) + 1);
    }
  }
  // The widest are cut first: the largest cap under which all fit.
  auto total = [&](int cap) {
    std::int64_t t = 0;
    for (int w : natural_) t += std::min(w, cap);
    return t;
  };
  int lo = kNarrowestFitted, hi = kMaxCells;
  if (total(hi) <= room) lo = hi;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (total(mid) <= room) lo = mid;
    else hi = mid - 1;
  }
  for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = natural_[c] == 0 ? 0 : std::min(natural_[c], lo);
  return widths;
}

}  // namespace terminal
