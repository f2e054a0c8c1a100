#include "apps/pik/run.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/pik/failure.h"
#include "apps/pik/interrupt.h"
#include "apps/pik/message.h"
#include "apps/pik/output.h"
#include "apps/pik/prefetch.h"
#include "apps/pik/sample_db.h"
#include "apps/pik/server_notices.h"
#include "apps/pik/source.h"
#include "apps/pik/single_match.h"
#include "apps/pik/source_filter.h"
#include "control/pik.h"
#include "platform/terminal/cells.h"
#include "platform/terminal/terminal_host.h"
#include "runtime/record_store.h"

namespace pik_app {

namespace {

constexpr char kDefaultTitle[] = "Select from List";
constexpr char kInputQuery[] = "SELECT * FROM input";
// --lines: the line shown, and its number in a hidden column, by which the
// chosen line is printed exactly as it was read.
constexpr char kLinesQuery[] = "SELECT line, rowid FROM input ORDER BY rowid";
constexpr char kLinesTitle[] = "line";
constexpr std::size_t kLineNumberColumn = 1;
constexpr char kDemoQuery[] = "SELECT code, name, category, price FROM products ORDER BY code";
constexpr char kDemoTitle[] = "Pick a product";
constexpr std::int16_t kDemoWidth = 7000;
// The width handed to the control for a column whose width the host fits:
// any that is not 0, which would hide it.
constexpr rt::Int16 kFittedWidth = kTwipsPerCell;
// The control counts columns in 16 bits.
constexpr rt::Int16 kLastColumnIndex = 32767;

// The program has no container that stores the control's settings.
class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

struct Header {
  std::string title;
  rt::Int16 twips;
};

rt::Int16 Twips(const Size& size) {
  return rt::CInt16(size.unit == Size::Unit::kCells ? size.value * kTwipsPerCell : size.value);
}

std::vector<Header> Headers(const Options& o, const QueryShape& shape) {
  std::vector<Header> headers;
  if (o.input == InputFormat::kLines) {
    headers = {{kLinesTitle, kFittedWidth}, {"", 0}};
  } else if (!o.headers.empty()) {
    if (o.headers.size() > shape.columns.size())
      throw Failure{std::to_string(o.headers.size()) + " --header options, but the query has " +
                    std::to_string(shape.columns.size()) + (shape.columns.size() == 1 ? " column" : " columns")};
    for (const HeaderOption& h : o.headers) headers.push_back({h.title, Twips(h.width)});
  } else if (o.demo) {
    headers = {{"Code", 900}, {"Name", 2400}, {"Category", 1500}, {"Price", 900}};
  } else {
    // Every field a column titled with its name; the host fits the widths
    // to the rows (Options::fitColumns), these only make them visible.
    for (const std::string& name : shape.columns) headers.push_back({name, kFittedWidth});
  }
  return headers;
}

// --print: column indexes from 0, in the order asked.
std::vector<std::size_t> PrintedColumns(const std::vector<std::string>& asked, const QueryShape& shape) {
  std::vector<std::size_t> columns;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (const std::string& item : asked) {
    if (item.find_first_not_of("0123456789") == std::string::npos) {
      std::size_t at = 0;
      const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), at);
      if (ec != std::errc() || end != item.data() + item.size() || at < 1 || at > shape.columns.size())
        throw Failure{"--print " + item + ": the query's columns are 1 to " +
                      std::to_string(shape.columns.size())};
      columns.push_back(at - 1);
      continue;
    }
    std::size_t i = 0;
    while (i < shape.columns.size() && lower(shape.columns[i]) != lower(item)) ++i;
    if (i == shape.columns.size()) throw Failure{"--print " + item + ": the query has no column of that name"};
    columns.push_back(i);
  }
  return columns;
}

// What pik says when the query has more rows than it shows: on standard
// error, and shorter in the dialog's line of its own.
std::string CutNotice(std::int32_t limit) {
  const std::string n = std::to_string(limit);
  return "the query gives more than " + n + " rows; the list shows the first " + n +
         ". Narrow the query (WHERE, LIMIT) or choose the cut with --limit N.";
}
std::string DialogCutNotice(std::int32_t limit) {
  return "Only the first " + std::to_string(limit) + " rows are shown; narrow the query or use --limit N.";
}

// The chosen row on standard output; a write that fails (a closed pipe, a
// full disk) is said, since the caller would otherwise take no output for
// an answer.
// The line goes out in parts as it is made, never whole.
int WriteParts(const std::function<void(const LineSink&)>& write) {
  errno = 0;
  bool written = true;
  write([&written](std::string_view part) {
    if (written) written = std::fwrite(part.data(), 1, part.size(), stdout) == part.size();
  });
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout))
    throw Failure{std::string("cannot write the chosen row to standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "write error")};
  return kExitPicked;
}

int Write(const std::string& line) {
  return WriteParts([&line](const LineSink& sink) { sink(line); });
}

// The chosen row's texts where they are kept (the record store, or the
// control's texts), so that a long value is not copied on its way out.
// Only a text that is not UTF-8 as it is kept is made so, in `converted`.
struct ChosenRow {
  std::shared_ptr<const rt::RecordStore> store;
  std::vector<std::string> converted;
  std::vector<FieldText> texts;
};

// A short text of the row (a line's number), as UTF-8.
std::string SmallText(const FieldText& field) {
  if (const auto* bytes = std::get_if<std::string_view>(&field)) return std::string(*bytes);
  return rt::ToUtf8(rt::Text(std::get<std::u16string_view>(field)));
}

std::string Utf8(const std::u32string& cps) {
  std::string out;
  for (char32_t c : cps) rt::AppendUtf8(out, c);
  return out;
}

// What --print-query and --expect put before the row, a line each: the
// filter as the user left it, and the key that ended the pick.
std::string Preamble(const Options& o, const std::string& filter, const std::string& key) {
  std::string lines;
  if (o.printQuery) lines += filter + "\n";
  if (!o.expect.empty()) lines += key + "\n";
  return lines;
}

int Print(const std::string& preamble, const ChosenRow& row, const std::vector<std::size_t>& columns,
          OutputFormat format) {
  std::vector<FieldText> texts;
  if (columns.empty()) {
    texts = row.texts;
  } else {
    for (std::size_t c : columns) texts.push_back(c < row.texts.size() ? row.texts[c] : FieldText());
  }
  return WriteParts([&](const LineSink& sink) {
    sink(preamble);
    WriteRowLine(texts, format, sink);
  });
}

// The stored form is UTF-8 as it is, unless it holds a lone surrogate
// (ED A0..BF) or bytes that are no UTF-8 at all.
bool StoredIsUtf8(std::string_view cell) {
  constexpr char kSurrogateLead = '\xED';
  constexpr unsigned char kSurrogateSecond = 0xA0;
  for (std::size_t at = cell.find(kSurrogateLead); at != std::string_view::npos;
       at = cell.find(kSurrogateLead, at + 1))
    if (at + 1 < cell.size() && static_cast<unsigned char>(cell[at + 1]) >= kSurrogateSecond) return false;
  return rt::IsExactWtf8(cell);
}

// The current record of `rs` as the control would give it back: each text
// without its surrounding blanks, a null as the empty text; read where the
// recordset keeps it.
ChosenRow CurrentRow(host::Recordset& rs) {
  const host::Record record = rs.CurrentRecord();
  ChosenRow row;
  row.store = record.store->shared_from_this();
  std::vector<std::optional<std::string_view>> cells;
  record.store->ReadRecord(record.index, cells);
  row.converted.reserve(cells.size());  // the texts point into it
  for (const std::optional<std::string_view>& cell : cells) {
    std::string_view text = cell.value_or(std::string_view());
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, text.find_last_not_of(' ') + 1 - first);
    if (!StoredIsUtf8(text)) {
      row.converted.push_back(rt::ToUtf8(rt::FromWtf8(text)));
      text = row.converted.back();
    }
    row.texts.emplace_back(text);
  }
  return row;
}

// --select-1: the row to print without the dialog, when the dialog would
// show exactly one (the starting filter's only match, at the source too
// when the rows read are cut); nullopt to show the dialog.
std::optional<ChosenRow> OnlyMatch(const Options& o, Source& source, const std::string& sql,
                                   const QueryShape& shape, const std::vector<Header>& headers,
                                   host::Recordset& rs, std::int32_t limit) {
  const bool cut = source.LastResultCut();
  std::vector<ListColumn> columns;
  columns.reserve(headers.size());
  for (const Header& h : headers) columns.emplace_back(h.title, h.twips);
  const FilterOnRows match = o.query ? MatchFilter(rs, columns, *o.query) : FilterOnRows{};
  if (match.words.empty()) {
    if (rs.RecordCount() != 1 || cut) return std::nullopt;
    return CurrentRow(rs);
  }
  if (!cut) {
    if (!match.onlyRow) return std::nullopt;
    for (std::int32_t i = 0; i < *match.onlyRow; ++i) rs.MoveNext();
    ChosenRow row = CurrentRow(rs);
    rs.MoveFirst();
    return row;
  }
  // Past the cut only the source can tell: asked for two rows, it says
  // whether one alone matches. The dialog, if it comes, filters as usual.
  if (RepeatedColumn(shape.columns)) return std::nullopt;
  constexpr std::int32_t kEnoughToTell = 2;
  SourceFilter filter(source, sql, shape.columns, kEnoughToTell, o.params);
  std::optional<ChosenRow> row;
  try {
    terminal::SearchResult found = filter.Find({match.words, match.columns});
    if (found.rows->RecordCount() == 1 && !found.cut) {
      found.rows->MoveFirst();
      row = CurrentRow(*found.rows);
    }
  } catch (const rt::Error&) {
    // The dialog's own search says what failed.
  }
  source.SetReading(limit, o.params);
  return row;
}

// However the run ends, the last stretch of the server's notices is said
// to its end (how many were not shown), before any failure's message.
struct LastNotices {
  LastNotices() = default;
  LastNotices(const LastNotices&) = delete;
  LastNotices& operator=(const LastNotices&) = delete;
  ~LastNotices() {
    try {
      ServerNotices().Release();
    } catch (...) {
      // Out of memory for the line: the failure's own message matters more.
    }
  }
};

std::atomic<SourceFilter*> g_keptFilter{nullptr};
std::atomic<Source*> g_keptSource{nullptr};

// A search that the dialog left running in a server that does not answer
// (terminal::SearchLeftRunning) still uses the source and its filter: they
// are then kept to the program's end, never destroyed under it: the search
// would read freed memory once the server answers, and a driver may wait
// in its disconnect on the very connection the search holds.
class KeepWhileSearchRuns {
 public:
  KeepWhileSearchRuns(std::unique_ptr<Source>& source, std::unique_ptr<SourceFilter>& filter)
      : source_(source), filter_(filter) {}
  ~KeepWhileSearchRuns() {
    if (!terminal::SearchLeftRunning()) return;
    // Reachable from here to the end, whatever the program does on its way out.
    g_keptFilter = filter_.release();
    g_keptSource = source_.release();
  }
  KeepWhileSearchRuns(const KeepWhileSearchRuns&) = delete;
  KeepWhileSearchRuns& operator=(const KeepWhileSearchRuns&) = delete;

 private:
  std::unique_ptr<Source>& source_;
  std::unique_ptr<SourceFilter>& filter_;
};

// The query the list reads: the user's, or the one of the rows read in or
// of the demo.
std::string ChosenQuery(const Options& o) {
  if (o.input == InputFormat::kLines) return kLinesQuery;
  if (o.sql) return *o.sql;
  return o.input != InputFormat::kNone ? kInputQuery : kDemoQuery;
}

// What the query gives, known before its rows are read.
struct Reading {
  std::string sql;
  rt::Text query;
  QueryShape shape;
  std::vector<Header> headers;
  std::vector<std::size_t> printed;  // --print's columns
  std::int32_t limit = 0;            // the cut, 0 for none
};

// The chosen row on standard output; a line of --lines as it was read,
// found by its number.
int PrintChosen(const Options& o, Source& source, const Reading& reading, const std::string& preamble,
                const ChosenRow& row) {
  if (o.input != InputFormat::kLines) return Print(preamble, row, reading.printed, o.output);
  std::int64_t n = 0;
  const std::string number =
      row.texts.size() > kLineNumberColumn ? SmallText(row.texts[kLineNumberColumn]) : std::string();
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size()) throw Failure{"cannot tell the chosen line"};
  return Write(preamble + source.InputLine(n) + "\n");
}

void EndIfInterrupted(std::optional<CancelOnInterrupt>& interrupt) {
  if (interrupt) interrupt->EndIfInterrupted();
}

// The query checked, and what the list and the printing take of its shape.
Reading Check(const Options& o, Source& source, std::optional<CancelOnInterrupt>& interrupt) {
  Reading reading;
  reading.sql = ChosenQuery(o);
  try {
    reading.shape = source.Check(reading.sql, o.params);
  } catch (const Failure&) {
    EndIfInterrupted(interrupt);
    throw;
  }
  reading.headers = Headers(o, reading.shape);
  reading.printed = PrintedColumns(o.print, reading.shape);
  reading.query = rt::FromUtf8(reading.sql);
  reading.limit = o.strict ? 0 : o.limit.value_or(kMaxRows);
  return reading;
}

// The first read, which the dialog then shows: how many rows it gave; with
// --select-1 and a single match, the exit status of printing that row
// without the dialog.
struct FirstRead {
  std::int32_t count = 0;
  std::optional<int> printed;
};

FirstRead ReadFirst(const Options& o, Source& source, const Reading& reading, PrefetchedData& data,
                    std::optional<CancelOnInterrupt>& interrupt) {
  FirstRead read;
  try {
    host::Recordset& rs = data.Prefetch(reading.query, source.Connection());
    read.count = rs.RecordCount();
    // The search that --select-1 may run past the cut is stopped there too.
    const std::optional<ChosenRow> only =
        o.selectOne ? OnlyMatch(o, source, reading.sql, reading.shape, reading.headers, rs, reading.limit)
                    : std::nullopt;
    EndIfInterrupted(interrupt);
    if (only) read.printed = PrintChosen(o, source, reading, Preamble(o, o.query.value_or(""), ""), *only);
  } catch (const rt::Error& e) {
    EndIfInterrupted(interrupt);
    throw Failure{rt::ToUtf8(e.Description())};
  }
  return read;
}

terminal::Host::Options Screen(const Options& o) {
  terminal::Host::Options screen;
  // Without a size of the user's the dialog takes the whole terminal; and
  // columns of the user's keep their widths, those titled by field names
  // are fitted to the rows.
  screen.fillTerminal = !o.width && !o.height;
  screen.inlineRows = o.inlineRows.value_or(0);
  screen.fitColumns = o.headers.empty() && !o.demo;
  if (o.query) screen.initialFilter = terminal::CodePointsUtf8(*o.query);
  screen.expectKeys = o.expect;
  // The typed text is the answer when nothing matches it.
  screen.enterWithoutMatchCancels = o.printQuery;
  // A signal (or Ctrl+C) gives the terminal back and ends the dialog; pik
  // then ends by it.
  screen.takeOverSignals = true;
  return screen;
}

// Every column of the chosen row: the control answers up to its last
// column and refuses the index after it. The texts are the control's.
ChosenRow SelectedRow(control::Pik& pik) {
  ChosenRow row;
  for (rt::Int16 i = 0;; i = rt::Inc(i)) {
    try {
      row.texts.emplace_back(std::u16string_view(pik.SelectedText(i)));
    } catch (const rt::Error& e) {
      if (e.Number() != rt::err::kSubscriptOutOfRange) throw Failure{rt::ToUtf8(e.Description())};
      break;
    }
    if (i == kLastColumnIndex) break;
  }
  return row;
}

// The dialog over the rows read, and the chosen row printed while the
// control still holds its texts. `sourceFilter` is the caller's, kept past
// the program's end if a search outlives the dialog.
int Dialog(const Options& o, Source& source, const Reading& reading, PrefetchedData& data,
           std::unique_ptr<SourceFilter>& sourceFilter) {
  const bool cut = source.LastResultCut();
  terminal::Host::Options screen = Screen(o);
  // Past the cut, the filter and the sort ask the source for the rows;
  // unless the filter could not tell the columns apart by their names.
  std::string notice = cut ? DialogCutNotice(reading.limit) : "";
  if (cut) {
    if (const std::optional<std::string> repeated = RepeatedColumn(reading.shape.columns)) {
      notice = "Only the first " + std::to_string(reading.limit) +
               " rows are filtered and sorted: the column name " + *repeated + " repeats.";
    } else {
      sourceFilter =
          std::make_unique<SourceFilter>(source, reading.sql, reading.shape.columns, reading.limit, o.params);
      screen.sourceSearch = sourceFilter.get();
      // Ended as a signal ends a read: the cancel, then the connection dropped.
      screen.searchDeadlines = {kCancelWait, kAbandonWait};
    }
  }
  terminal::Host host(data, screen);
  host.SetNotice(rt::FromUtf8(notice));
  // Nothing of the server's is drawn over the dialog: its notices (a search
  // at the source runs queries) wait until it has ended.
  ServerNotices().Hold();
  try {
    host.Open();
  } catch (const rt::Error& e) {
    throw Failure{rt::ToUtf8(e.Description())};
  }

  Site site;
  control::Pik pik(host, site);
  try {
    pik.ActiveConnection(source.Connection());
    const std::vector<Header>& headers = reading.headers;
    for (std::size_t i = 0; i < headers.size(); ++i)
      pik.AddHeader(rt::CInt16(static_cast<std::int64_t>(i)), rt::FromUtf8(headers[i].title), headers[i].twips);
    pik.PikTitle(rt::FromUtf8(o.title ? *o.title : o.demo ? kDemoTitle : kDefaultTitle));
    if (o.height) pik.PikHeight(Twips(*o.height));
    if (o.width) pik.PikWidth(Twips(*o.width));
    else if (o.demo) pik.PikWidth(kDemoWidth);
    pik.PikSQL(reading.query);
    pik.ShowPik();
  } catch (const rt::Error& e) {
    // Whatever went wrong, the terminal is given back before the message.
    host.Close();
    throw Failure{rt::ToUtf8(e.Description())};
  } catch (const std::exception& e) {
    host.Close();
    throw Failure{e.what()};
  }
  host.Close();
  if (const int s = host.EndingSignal(); s != 0) EndBySignal(s);
  ServerNotices().Release();
  if (cut) Say(CutNotice(reading.limit));

  if (pik.EmptyList() == rt::True) return kExitNoRows;
  const std::string preamble = Preamble(o, Utf8(host.LastFilter()), host.EndingKey());
  if (pik.Cancel() == rt::True) {
    if (o.printQuery) Write(preamble);
    return kExitCancelled;
  }
  return PrintChosen(o, source, reading, preamble, SelectedRow(pik));
}

}  // namespace

int Run(const Options& o) {
  const LastNotices lastNotices;
  std::unique_ptr<Source> source = OpenSource(o, SampleDatabase());
  // On a server, Ctrl+C, SIGTERM or SIGHUP while the query is checked or
  // read stops it there before the program ends.
  std::optional<CancelOnInterrupt> interrupt;
  if (source->Cancellable()) interrupt.emplace([&source] { source->Cancel(); }, [&source] { source->Abandon(); });
  const Reading reading = Check(o, *source, interrupt);

  source->SetReading(reading.limit, o.params);
  PrefetchedData data(source->Data());
  const FirstRead first = ReadFirst(o, *source, reading, data, interrupt);
  if (first.printed) return *first.printed;
  if (first.count == 0) return kExitNoRows;

  std::unique_ptr<SourceFilter> sourceFilter;
  const KeepWhileSearchRuns keep(source, sourceFilter);
  return Dialog(o, *source, reading, data, sourceFilter);
}

}  // namespace pik_app
