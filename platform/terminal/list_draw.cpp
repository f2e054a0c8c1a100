#include "platform/terminal/list_draw.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace terminal {

namespace {

constexpr wchar_t kFilterLabel[] = L"Filter: ";
constexpr wchar_t kFilterPrompt[] = L"type to filter";
constexpr wchar_t kNoMatch[] = L"no match";
constexpr wchar_t kSortHintKey[] = L"Alt+";
constexpr wchar_t kSortHintWord[] = L" sort";
constexpr wchar_t kSideHint[] = L"\u2190\u2192 scroll";
constexpr wchar_t kUpMark[] = L"\u25B2";
constexpr wchar_t kDownMark[] = L"\u25BC";
// Keys Alt+1 to Alt+9 sort by the first nine visible columns.
constexpr int kSortKeys = 9;
constexpr Style kHeaderStyle = kBold | kUnderline;
constexpr Style kMatchStyle = kBold | kUnderline;
constexpr Style kHintStyle = kDim;

// Below this many cells for the filter itself, its line drops its help.
constexpr int kLeastFilterRoom = 8;

std::wstring Number(std::int64_t n) { return std::to_wstring(n); }

std::wstring Joined(const std::wstring& a, const std::wstring& b) {
  return a.empty() ? b : b.empty() ? a : a + L"  " + b;
}

}  // namespace

// "Filter: " and what was typed, with a cursor; at the right end how many
// rows it leaves (when there is a filter) and the keys that sort and
// scroll, as far as there is room. Every text here is one cell a character.
void DrawFilterLine(const List& list, const Rect& r, const ListLayout& layout) {
  if (r.w <= 0 || r.h <= 0) return;
  const std::int32_t shown = list.Shown();
  const bool wide = layout.wide;
  Blank(r.y, r.x, r.w);
  const std::u32string& f = list.Filter();
  std::wstring count;
  if (!f.empty()) count = shown == 0 ? kNoMatch : Number(shown) + L"/" + Number(list.RowCount());
  std::wstring sortHelp;
  const int sortable = std::min<int>(kSortKeys, static_cast<int>(list.VisibleColumns().size()));
  if (sortable > 0)
    sortHelp = kSortHintKey + std::wstring(L"1") + (sortable > 1 ? L"-" + Number(sortable) : L"") + kSortHintWord;

  // What does not fit goes: the sideways help first, then the sort's, then
  // the count.
  const int label = static_cast<int>(std::wcslen(kFilterLabel));
  auto fits = [&](const std::wstring& s) {
    return label + kLeastFilterRoom + static_cast<int>(s.size()) + 1 <= r.w;
  };
  std::wstring help = Joined(sortHelp, wide ? kSideHint : L"");
  if (!fits(Joined(count, help))) help = sortHelp;
  if (!fits(Joined(count, help))) help.clear();
  std::wstring right = Joined(count, help);
  if (!fits(right)) right.clear();
  const int rightW = static_cast<int>(right.size());

  Put(r.y, r.x, std::wstring(kFilterLabel).substr(0, static_cast<std::size_t>(std::max(0, r.w))), kBold);
  const int x = r.x + std::min(label, r.w);
  const int room = std::max(0, r.x + r.w - x - (rightW > 0 ? rightW + 1 : 0));
  if (f.empty()) {
    Put(r.y, x, std::wstring(kFilterPrompt).substr(0, static_cast<std::size_t>(room)), kHintStyle);
  } else {
    // The end of a long filter stays in view, or the part before the
    // cursor when it was moved back; the cursor shows as a reversed cell.
    const Glyphs g = FitGlyphs(f, kMaxCells, false);
    const std::size_t at = list.FilterCursor();
    const int total = GlyphsWidth(g);
    const int before = at >= f.size() ? total : GlyphsWidth(FitGlyphs(f.substr(0, at), kMaxCells, false));
    const int skip = std::min(before, std::max(0, total + 1 - room));
    PutGlyphs(r.y, x, SliceGlyphs(g, skip, room), kPlain, kPlain);
    const int cursor = x + before - skip;
    if (cursor < x + room) {
      if (at >= f.size()) Blank(r.y, cursor, 1, kReverse);
      else Put(r.y, cursor, std::wstring(1, static_cast<wchar_t>(f[at])), kReverse);
    }
  }
  if (rightW == 0) return;
  const int rx = r.x + r.w - rightW;
  Put(r.y, rx, count, kBold);
  if (right.size() > count.size()) {
    const std::wstring h = right.substr(right.size() - help.size());
    Put(r.y, r.x + r.w - static_cast<int>(h.size()), h, kHintStyle);
  }
}

ListLayout DrawList(List& list, const Rect& r, const ListLook& look) {
  ListLayout L;
  list.rowsDrawn = 0;
  if (r.w <= 0 || r.h <= 0) return L;
  // A notice takes the bottom row, while at least one item row stays
  // under the header.
  int bottom = r.y + r.h;
  const bool hasNotice = look.notice != nullptr && !look.notice->empty();
  if (hasNotice && bottom - r.y >= 3) L.notice = {r.x, --bottom, r.w, 1};
  L.header = {r.x, r.y, r.w, 1};
  L.rows = {r.x, r.y + 1, r.w, std::max(0, bottom - r.y - 1)};

  const int page = std::max(1, L.rows.h);
  list.SetPage(page);
  const std::int32_t count = list.Shown();
  const bool bar = count > page && r.w > 1 && L.rows.h > 0;
  const int textW = r.w - (bar ? 1 : 0);
  L.textX = r.x;
  L.widths = look.fitColumns ? list.FittedWidths(textW) : list.ColumnWidths();
  int total = 0;
  for (int w : L.widths) total = std::min(kMaxCells, total + w);
  list.SetSideways(L.widths, textW);
  const int left = list.LeftCell();

  // One line: each shown column's glyphs, cut to its width less the blank
  // between columns, from the sideways scroll on.
  auto line = [&](int y, Style style, auto&& glyphsOf) {
    Blank(y, r.x, textW, style);
    int x = 0;  // in the columns' own cells
    for (std::size_t c = 0; c < L.widths.size() && x - left < textW; ++c) {
      const int cw = L.widths[c];
      if (cw == 0) continue;
      if (x + cw > left) {
        const int textCells = cw > 1 ? cw - 1 : cw;
        const Glyphs g = glyphsOf(static_cast<std::int32_t>(c), textCells);
        const int skip = std::max(0, left - x);
        const int at = std::max(0, x - left);
        PutGlyphs(y, r.x + at, SliceGlyphs(g, skip, textW - at), style, kMatchStyle);
      }
      x += cw;
    }
  };

  line(r.y, kHeaderStyle, [&](std::int32_t c, int cells) {
    std::u32string title = CodePoints(list.Columns()[static_cast<std::size_t>(c)].text);
    if (c != list.SortColumn()) return FitGlyphs(title, cells, true);
    // The sorted column shows its direction at its right end.
    Glyphs g = FitGlyphs(title, std::max(0, cells - 1), true);
    g.push_back({static_cast<char32_t>(list.SortReversed() ? kDownMark[0] : kUpMark[0]), 1});
    return g;
  });

  const std::int32_t top = list.TopAt();
  const std::int32_t selected = list.Selected();
  for (int i = 0; i < L.rows.h; ++i) {
    const std::int32_t row = list.RowAt(top + i);
    if (row < 0) break;
    const Style style = row == selected ? (look.focused ? kReverse : kBold | kUnderline) : kPlain;
    line(L.rows.y + i, style, [&](std::int32_t c, int cells) {
      bool more = false;
      const std::u32string cps = CodePointsUtf8(list.CellUtf8(row, c), CodePointsFor(cells), &more);
      const std::vector<bool> marks = list.Matches(cps);
      return FitGlyphs(cps, cells, true, &marks, more);
    });
    ++list.rowsDrawn;
  }

  if (bar) {
    const int track = L.rows.h;
    L.bar = {r.x + r.w - 1, L.rows.y, 1, track};
    L.thumb = std::max(1, static_cast<int>(std::int64_t{track} * page / count));
    const std::int64_t span = std::max<std::int64_t>(1, std::int64_t{count} - page);
    L.thumbAt = static_cast<int>(std::int64_t{top} * (track - L.thumb) / span);
    DrawScrollBar(L.bar.x, L.bar.y, track, L.thumbAt, L.thumb);
  }

  if (hasNotice && L.notice.w > 0)
    Put(L.notice.y, L.notice.x, FitUtf16(*look.notice, L.notice.w, true, true), kBold);

  L.wide = total > textW;
  return L;
}

std::int32_t ColumnAt(const ListLayout& L, const List& list, int x) {
  int at = L.textX - list.LeftCell();
  for (std::size_t c = 0; c < L.widths.size(); ++c) {
    if (L.widths[c] == 0) continue;
    if (x >= at && x < at + L.widths[c]) return static_cast<std::int32_t>(c);
    at += L.widths[c];
  }
  return -1;
}

std::int32_t TopForBar(const ListLayout& L, const List& list, int y) {
  const int track = L.bar.h;
  const std::int64_t span = std::max<std::int64_t>(0, std::int64_t{list.Shown()} - list.Page());
  if (track <= L.thumb || span == 0) return 0;
  // The thumb's middle goes to the row under the mouse.
  const int at = std::clamp(y - L.bar.y - L.thumb / 2, 0, track - L.thumb);
  return static_cast<std::int32_t>((std::int64_t{at} * span + (track - L.thumb) / 2) / (track - L.thumb));
}

}  // namespace terminal
