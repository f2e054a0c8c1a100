#include "fuzz/pick_oracle.h"

#include <string>

#include "control/pik.h"
#include "dialog/frm_pik.h"
#include "fuzz/fuzz_check.h"
#include "platform/headless/headless.h"

namespace pik_fuzz {

namespace {

constexpr char16_t kOpenFailed[] = u"Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char16_t kNoHeaders[] = u"Atleast one Column Header must be initialised";
constexpr rt::Int16 kStyleOk = 0;
constexpr rt::Int16 kStyleCritical = 16;
// Field.Item takes a 16-bit index.
constexpr std::int32_t kMaxItemIndex = 32767;
// Titles are compared for the first fields only: a result of 32,768 fields
// is read for its values, its names are made up.
constexpr std::int32_t kNamesChecked = 256;

struct Seen {
  bool shown = false;
  std::vector<rt::Text> columnTexts;
  std::vector<float> columnWidths;
  std::vector<std::vector<rt::Text>> cells;
  rt::Int16 maxCols = 0;
};

Seen Look(headless::Window& w, rt::Int16 maxCols) {
  Seen s;
  s.shown = true;
  s.maxCols = maxCols;
  headless::List* list = w.FindList("lstPik");
  FUZZ_CHECK(list != nullptr);
  for (const auto& c : list->Columns()) {
    s.columnTexts.push_back(c.text);
    s.columnWidths.push_back(c.width);
  }
  for (std::int32_t r = 0; r < list->RowCount(); ++r) {
    std::vector<rt::Text> row;
    for (std::size_t c = 0; c < list->Columns().size(); ++c)
      row.push_back(list->Cell(r, static_cast<std::int32_t>(c)));
    s.cells.push_back(std::move(row));
  }
  return s;
}

bool IsPickAct(UserAct a) { return a == UserAct::kEnter || a == UserAct::kOk || a == UserAct::kDblClick; }

headless::Action ActionOf(UserAct a) {
  switch (a) {
    case UserAct::kEnter: return headless::Action::Enter();
    case UserAct::kOk: return headless::Action::Click("cmdOk");
    case UserAct::kDblClick: return headless::Action::DblClick();
    case UserAct::kEsc: return headless::Action::Esc();
    case UserAct::kCancel: return headless::Action::Click("cmdCancel");
    case UserAct::kCloseBox: break;
  }
  return headless::Action::CloseBox();
}

bool AsciiOnly(const rt::Text& t) {
  for (char16_t c : t)
    if (c >= 0x80) return false;
  return true;
}

rt::Text AsciiUpper(rt::Text t) {
  for (char16_t& c : t)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return t;
}

bool HasBar(const rt::Text& t) { return t.find(u'|') != rt::Text::npos; }

// The host's data access: the one under test, then the healthy one.
struct Switch : host::DataAccess {
  explicit Switch(host::DataAccess* d) : current(d) {}
  std::unique_ptr<host::Recordset> CreateRecordset() override { return current->CreateRecordset(); }
  host::DataAccess* current;
};

struct Outcome {
  rt::Boolean result, cancel, empty;
  bool IsPick() const { return result == rt::True && cancel == rt::False && empty == rt::False; }
  bool IsCancel() const { return result == rt::False && cancel == rt::True && empty == rt::False; }
  bool IsEmpty() const { return result == rt::True && cancel == rt::True && empty == rt::True; }
};

}  // namespace

std::optional<Records> ReadRecords(host::DataAccess& data, const host::ConnectionRef& conn, const rt::Text& sql) {
  std::unique_ptr<host::Recordset> rs;
  try {
    rs = data.CreateRecordset();
    rs->SetCursorLocation(host::kUseClient);
    rs->Open(sql, conn, host::kOpenForwardOnly, host::kLockReadOnly, host::kCmdText);
  } catch (const rt::Error&) {
    return std::nullopt;
  }
  Records out;
  try {
    host::Fields& fields = rs->GetFields();
    const std::int32_t c = fields.Count();
    out.fieldCount = c;
    // A result wider than a 16-bit index reaches fails before any row is
    // shown: its values are not needed.
    const std::int32_t readable = c <= kMaxItemIndex ? c : 0;
    const std::int32_t named = readable < kNamesChecked ? readable : kNamesChecked;
    for (std::int32_t k = 0; k < named; ++k) out.names.push_back(fields.Item(static_cast<rt::Int16>(k)).Name());
    const std::int32_t n = rs->RecordCount();
    if (n > 0) rs->MoveFirst();
    for (std::int32_t r = 0; r < n; ++r) {
      std::vector<std::optional<rt::Text>> row;
      for (std::int32_t k = 0; k < readable; ++k) row.push_back(fields.Item(static_cast<rt::Int16>(k)).Value());
      out.rows.push_back(std::move(row));
      rs->MoveNext();
    }
    rs->Close();
  } catch (const rt::Error&) {
    out.readFailed = true;
  }
  return out;
}

void RunAndCheck(host::DataAccess& data, const host::ConnectionRef& conn, const CycleInput& in,
                 const std::optional<Records>& expected, const Healthy& after) {
  Switch access{&data};
  headless::Host host(access);
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(conn);
  std::int32_t lastHeader = -1;
  for (std::size_t i = 0; i < in.headerTexts.size(); ++i) {
    pik.AddHeader(in.headerTexts[i].first, in.headerTexts[i].second, in.headerWidths[i]);
    lastHeader = in.headerTexts[i].first;
  }
  pik.PikSQL(in.sql);

  // The user looks at the list, then acts; a second, healthy cycle follows
  // on the same host and takes the first row.
  Seen seen, healthy;
  int phase = 0;
  auto user = [&](headless::Window& w) {
    dialog::FrmPik& dlg = dialog::FrmPik::Shared(host);
    if (phase == 0) {
      seen = Look(w, dlg.p_iMaxCols);
      host.Script({headless::Action::SelectRow(in.row), ActionOf(in.act)});
    } else {
      healthy = Look(w, dlg.p_iMaxCols);
      host.Script({headless::Action::SelectRow(0), headless::Action::Enter()});
    }
  };
  host.Script({headless::Action::Inspect(user)});
  const Outcome o{pik.ShowPik(), pik.Cancel(), pik.EmptyList()};
  const std::vector<headless::Message> msgs = host.Messages();

  // An error in the cycle ends it as a cancel with EmptyList as the cycle
  // had set it: True when the result was empty (no field, no record).
  const bool errorCancel = o.result == rt::False && o.cancel == rt::True && o.empty == rt::True;
  FUZZ_CHECK(o.IsPick() || o.IsCancel() || o.IsEmpty() || errorCancel);
  FUZZ_CHECK(host.modalShows == (seen.shown ? 1 : 0));
  FUZZ_CHECK(!host.ScriptRanOut());

  if (!expected) {
    // The query cannot be opened: its one message, no dialog, a cancel.
    FUZZ_CHECK(msgs.size() == 1 && msgs[0].prompt == kOpenFailed && msgs[0].style == kStyleOk);
    FUZZ_CHECK(o.IsCancel() && !seen.shown);
  } else {
    const Records& rec = *expected;
    const std::size_t n = rec.rows.size();
    std::size_t m = 0;
    if (lastHeader < 0) {
      // Said once the field count is known; a recordset that cannot give it
      // fails first.
      const bool said = !msgs.empty() && msgs[0].prompt == kNoHeaders && msgs[0].style == kStyleOk;
      FUZZ_CHECK(said || rec.readFailed);
      m = said ? 1 : 0;
    }
    const bool fillFailed = m < msgs.size() && msgs[m].style == kStyleCritical;
    if (fillFailed) ++m;
    // At most the cycle's own message follows.
    FUZZ_CHECK(msgs.size() - m <= 1);
    const bool cycleFailed = m < msgs.size();
    if (cycleFailed) FUZZ_CHECK(msgs[m].style == kStyleOk && msgs[m].prompt != kOpenFailed);
    if (errorCancel) FUZZ_CHECK(cycleFailed && !seen.shown && n == 0);
    // Shapes whose filling cannot succeed: a failing read, more fields or
    // records than 16-bit counters reach, records without any field.
    if (rec.readFailed || rec.fieldCount >= 32768 || rec.rows.size() > 32768 ||
        (rec.fieldCount == 0 && !rec.rows.empty()))
      FUZZ_CHECK(fillFailed);

    if (o.IsEmpty()) FUZZ_CHECK(!seen.shown && n == 0);
    if (!fillFailed && !rec.readFailed) {
      if (n == 0) FUZZ_CHECK((o.IsEmpty() && !cycleFailed) || (errorCancel && rec.fieldCount == 0));
      else FUZZ_CHECK(seen.shown && seen.cells.size() == n);
    }
    if (seen.shown) {
      // The rows shown are the first records, each whole and exact.
      FUZZ_CHECK(seen.cells.size() <= n);
      const std::size_t c = rec.names.size();
      if (!fillFailed) {
        const std::int32_t want = lastHeader >= 0 && lastHeader > rec.fieldCount ? lastHeader : rec.fieldCount - 1;
        FUZZ_CHECK(seen.maxCols == want);
        // Every descriptor makes a column, also one past the last field.
        const std::int32_t lastColumn = lastHeader > want ? lastHeader : want;
        FUZZ_CHECK(seen.columnTexts.size() == static_cast<std::size_t>(lastColumn) + 1);
        // Columns past the descriptors carry the upper-cased field names.
        for (std::size_t k = static_cast<std::size_t>(lastHeader + 1); k < seen.columnTexts.size(); ++k) {
          FUZZ_CHECK(seen.columnWidths[k] == 0);
          if (k < c && AsciiOnly(rec.names[k])) FUZZ_CHECK(seen.columnTexts[k] == AsciiUpper(rec.names[k]));
        }
        // A descriptor made of a text without bars keeps its text and width.
        for (std::size_t i = 0; i < in.headerTexts.size(); ++i) {
          const auto& [index, text] = in.headerTexts[i];
          // A later call for the same index replaces it; one for a lower
          // index cuts the arrays below it, so that it is gone.
          bool last = true;
          for (std::size_t j = i + 1; j < in.headerTexts.size(); ++j) last &= in.headerTexts[j].first > index;
          if (!last || index > lastHeader || HasBar(text)) continue;
          FUZZ_CHECK(seen.columnTexts[static_cast<std::size_t>(index)] == text);
          FUZZ_CHECK(seen.columnWidths[static_cast<std::size_t>(index)] == in.headerWidths[i]);
        }
      }
      for (std::size_t r = 0; r < seen.cells.size(); ++r) {
        FUZZ_CHECK(seen.cells[r].size() == seen.columnTexts.size());
        for (std::size_t k = 0; k < seen.cells[r].size(); ++k) {
          const rt::Text want = k < rec.rows[r].size() && rec.rows[r][k] ? *rec.rows[r][k] : rt::Text();
          FUZZ_CHECK(seen.cells[r][k] == want);
        }
      }
    }
  }

  const bool rowChosen = seen.shown && in.row >= 0 && static_cast<std::size_t>(in.row) < seen.cells.size();
  if (o.IsPick()) {
    FUZZ_CHECK(rowChosen && IsPickAct(in.act));
    const std::vector<rt::Text>& row = seen.cells[static_cast<std::size_t>(in.row)];
    for (rt::Int16 i = 0; i <= seen.maxCols; ++i) {
      const rt::Text want =
          static_cast<std::size_t>(i) < row.size() ? rt::Trim(row[static_cast<std::size_t>(i)]) : rt::Text();
      FUZZ_CHECK(pik.SelectedText(i) == want);
    }
    bool refused = false;
    try {
      if (seen.maxCols < 32767) pik.SelectedText(static_cast<rt::Int16>(seen.maxCols + 1));
      else refused = true;
    } catch (const rt::Error& e) {
      refused = e.Number() == rt::err::kSubscriptOutOfRange;
    }
    FUZZ_CHECK(refused);
  } else if (seen.shown && !IsPickAct(in.act)) {
    FUZZ_CHECK(o.IsCancel());
  }
  FUZZ_CHECK(host.Messages().size() == msgs.size());  // reading the row shows nothing

  // The shared dialog is left fit for the next cycle.
  phase = 1;
  if (seen.shown) host.Script({headless::Action::Inspect(user)});
  host.ClearMessages();
  access.current = &after.data;
  control::Pik next(host, site);
  next.ActiveConnection(after.conn);
  next.AddHeader(0, u"H", 100);
  next.PikSQL(after.sql);
  FUZZ_CHECK(next.ShowPik() == rt::True && next.Cancel() == rt::False);
  FUZZ_CHECK(healthy.shown && next.SelectedText(0) == after.firstCell);
  FUZZ_CHECK(host.Messages().empty());
}

}  // namespace pik_fuzz
