/*
 * Builds a table with predictable rows, runs one scripted pick over it and classifies how it
 * ended. Pick drives the control on a fresh host, records the rows while the dialog is up, and
 * afterwards derives the outcome from the control's flags, the messages and the number of modal
 * shows. Judge then compares the recorded rows with ExpectedRow, which has to produce the same
 * texts as the SQL in WriteDatabase.
 */
#include "tests/fault_injection/pick_outcome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "control/pik.h"
#include "dialog/frm_pik.h"

namespace fault {

namespace {
constexpr char16_t kOpenFailed[] = u"Active Connection may not be initialised or SQL Query may be wrong.";
constexpr rt::Int16 kStyleOk = 0;
constexpr rt::Int16 kStyleCritical = 16;
constexpr int kColumns = 3;
}  // namespace

void WriteDatabase(const std::string& path, int rows) {
  // An earlier database at the same path would make CREATE TABLE fail; tests write the same path
  // repeatedly.
  std::filesystem::remove(path);
  auto db = sqlite::Connection::OpenFile(path, false);
  db->Execute("CREATE TABLE items (code TEXT, name TEXT, qty INTEGER)");
  // The recursion starts at 0 and stops below rows: 3 gives 0, 1 and 2, the last with code k00002.
  // The starting row is inserted in any case, so rows must be at least 1.
  db->Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
              std::to_string(rows) + ") INSERT INTO items SELECT printf('k%05d', i), 'name ' || i, i FROM n");
}

std::vector<std::string> ExpectedRow(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "k%05d", i);
  return {code, "name " + std::to_string(i), std::to_string(i)};
}

const char* KindName(PickOutcome::Kind kind) {
  switch (kind) {
    case PickOutcome::Kind::kOpenFailure: return "open failure";
    case PickOutcome::Kind::kFillFailure: return "general failure";
    case PickOutcome::Kind::kEmpty: return "empty";
    case PickOutcome::Kind::kPick: return "pick";
    case PickOutcome::Kind::kOther: break;
  }
  return "OTHER";
}

std::string PickOutcome::Describe() const {
  std::string s = KindName(kind);
  for (const headless::Message& m : messages)
    s += " [" + std::to_string(m.style) + ": " + rt::ToUtf8(m.prompt) + "]";
  s += ", " + std::to_string(shown.size()) + " rows shown";
  return s;
}

PickOutcome Pick(const std::shared_ptr<sqlite::Connection>& conn, int row) {
  sqlite::DataAccess data;
  headless::Host host(data);
  headless::Site site;
  control::Pik pik(host, site);
  pik.ActiveConnection(conn);
  pik.AddHeader(0, u"Code", 900);
  pik.AddHeader(1, u"Name", 1800);
  pik.AddHeader(2, u"Qty", 600);
  pik.PikSQL(rt::FromUtf8(kQuery));

  PickOutcome o;
  // The closing actions are scripted from inside the inspection because they depend on how many
  // rows the dialog turns out to show.
  host.Script({headless::Action::Inspect([&](headless::Window& w) {
    const headless::List* list = w.FindList("lstPik");
    for (std::int32_t r = 0; r < list->RowCount(); ++r) {
      std::vector<std::string> cells;
      for (std::size_t c = 0; c < list->Columns().size(); ++c)
        cells.push_back(rt::ToUtf8(list->Cell(r, static_cast<std::int32_t>(c))));
      o.shown.push_back(std::move(cells));
    }
    if (o.shown.empty()) {
      host.Script({headless::Action::Click("cmdCancel")});
      return;
    }
    // Asking for row 1 when a failed fill left a single row picks row 0 instead.
    o.pickedRow = std::min(row, static_cast<int>(o.shown.size()) - 1);
    host.Script({headless::Action::SelectRow(o.pickedRow), headless::Action::Enter()});
  })});
  const rt::Boolean result = pik.ShowPik();
  // Each outcome needs an exact combination of the three flags. An empty result also returns True,
  // so the return value alone does not tell it from a pick. Any other mixture leaves the kind at
  // kOther.
  const bool picked = result == rt::True && pik.Cancel() == rt::False && pik.EmptyList() == rt::False;
  const bool cancelled = result == rt::False && pik.Cancel() == rt::True && pik.EmptyList() == rt::False;
  const bool empty = result == rt::True && pik.Cancel() == rt::True && pik.EmptyList() == rt::True;
  if (picked)
    for (rt::Int16 i = 0; i <= dialog::FrmPik::Shared(host).p_iMaxCols; ++i)
      o.chosen.push_back(rt::ToUtf8(pik.SelectedText(i)));
  o.messages = host.Messages();

  const bool shown = host.modalShows == 1;
  // A query that cannot be opened must give this one message and a cancelled result without the
  // dialog ever appearing; a failure while filling is told apart by its critical style and by the
  // dialog still being shown.
  if (o.messages.size() == 1 && o.messages[0].prompt == kOpenFailed && o.messages[0].style == kStyleOk) {
    if (cancelled && !shown) o.kind = PickOutcome::Kind::kOpenFailure;
  } else if (o.messages.size() == 1 && o.messages[0].style == kStyleCritical) {
    // After its message the dialog shows what was added before the failure.
    if (shown && ((picked && o.pickedRow >= 0) || (cancelled && o.shown.empty())))
      o.kind = PickOutcome::Kind::kFillFailure;
  } else if (o.messages.empty()) {
    if (empty && !shown) o.kind = PickOutcome::Kind::kEmpty;
    if (picked && shown) o.kind = PickOutcome::Kind::kPick;
  }
  return o;
}

std::string Judge(const PickOutcome& o, int rows) {
  if (o.kind == PickOutcome::Kind::kOther) return "not an outcome of a pick: " + o.Describe();
  // Only a full pick must show all rows. After a fill failure fewer are accepted, and the loop
  // below checks that they are the first ones, in order.
  if (o.kind == PickOutcome::Kind::kPick && o.shown.size() != static_cast<std::size_t>(rows))
    return "a pick with " + std::to_string(o.shown.size()) + " of " + std::to_string(rows) + " rows";
  if (o.shown.size() > static_cast<std::size_t>(rows)) return "more rows than the table has";
  for (std::size_t r = 0; r < o.shown.size(); ++r) {
    std::vector<std::string> want = ExpectedRow(static_cast<int>(r));
    if (o.shown[r] != want) return "row " + std::to_string(r) + " is not the record";
  }
  if (o.pickedRow >= 0 && o.chosen != ExpectedRow(o.pickedRow)) return "the chosen texts are not the row's";
  if (o.pickedRow >= 0 && o.chosen.size() != kColumns) return "the chosen row has a wrong width";
  return {};
}

TempDir::TempDir() {
  // mkdtemp writes the generated name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/pik-fault-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // The overload taking an error code does not throw on a failed removal, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace fault
