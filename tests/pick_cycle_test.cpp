// The pick cycle as an application sees it: ShowPik's result, Cancel,
// EmptyList and SelectedText, for every way a cycle can end.
#include "tests/error_of.h"
#include "tests/fixture.h"

namespace pik_test {
namespace {

// SelectedText shows this prompt and returns an empty text when the last cycle ended without a
// pick; it raises nothing to the caller.
constexpr char16_t kCancelledAccess[] = u"Cannot access value if PIK is cancelled";

// The indexes run from 0 without a gap, so the highest one, 3, is also the last that SelectedText
// accepts after a pick.
void DefineFourColumns(control::Pik& pik) {
  pik.AddHeader(0, u"Code", 900);
  pik.AddHeader(1, u"Name", 2000);
  pik.AddHeader(2, u"Group", 1000);
  pik.AddHeader(3, u"Price", 800);
}

// The script is what the user does while the dialog is shown. The name becomes the suffix of the
// generated test's name, so it may hold only letters, digits and underscores and must be unique
// within its suite.
struct Way {
  const char* name;
  std::vector<Action> script;
};

// GoogleTest finds this through the namespace of Way. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class ChosenRow : public PickTest, public ::testing::WithParamInterface<Way> {};

TEST_P(ChosenRow, EndsAsAPickWithTrimmedTexts) {
  DefineFourColumns(pik);
  host.Script(GetParam().script);
  EXPECT_EQ(pik.ShowPik(), rt::True);
  EXPECT_EQ(pik.Cancel(), rt::False);
  EXPECT_EQ(pik.EmptyList(), rt::False);
  // Row 1 is B2; its name is stored padded and its group is NULL.
  EXPECT_EQ(Row(3), (std::vector<std::string>{"B2", "Banana split", "", "2.25"}));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(host.ScriptRanOut());
  EXPECT_EQ(host.modalShows, 1);
  EXPECT_FALSE(Dlg().IsLoaded());  // every cycle ends with the dialog unloaded
}

// Every script aims at row 1, so one set of expected texts serves them all. DblClick carries its
// own row and needs no SelectRow first. One Tab leads from the list to the OK button.
INSTANTIATE_TEST_SUITE_P(Ways, ChosenRow,
                         ::testing::Values(Way{"OkButton", {Action::SelectRow(1), Action::Click("cmdOk")}},
                                           Way{"Enter", {Action::SelectRow(1), Action::Enter()}},
                                           Way{"ShiftEnter", {Action::SelectRow(1), Action::Enter(1)}},
                                           Way{"CtrlEnter", {Action::SelectRow(1), Action::Enter(2)}},
                                           Way{"DoubleClick", {Action::DblClick(1)}},
                                           Way{"TabToOkThenEnter",
                                               {Action::SelectRow(1), Action::Tab(), Action::Enter()}}),
                         [](const auto& info) { return std::string(info.param.name); });

class CancelledCycle : public PickTest, public ::testing::WithParamInterface<Way> {};

TEST_P(CancelledCycle, EndsAsACancelAndKeepsTheEarlierTexts) {
  DefineFourColumns(pik);
  // A completed pick of row 2 comes first, so that there are earlier texts which a cancelled cycle
  // could wrongly hand out.
  host.Script({Action::SelectRow(2), Action::Enter()});
  ASSERT_EQ(pik.ShowPik(), rt::True);

  host.Script(GetParam().script);
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(pik.Cancel(), rt::True);
  EXPECT_EQ(pik.EmptyList(), rt::False);
  // This call has to come before the two checks below it: it is what adds the message they read
  // with back().
  EXPECT_EQ(pik.SelectedText(0), u"");
  EXPECT_EQ(host.Messages().back().prompt, kCancelledAccess);
  EXPECT_EQ(host.Messages().back().style, 0);
  EXPECT_FALSE(host.ScriptRanOut());
}

// A second Tab moves on from OK to Cancel, so the same Enter that confirms after one Tab cancels
// after two.
INSTANTIATE_TEST_SUITE_P(
    Ways, CancelledCycle,
    ::testing::Values(Way{"CancelButton", {Action::SelectRow(1), Action::Click("cmdCancel")}},
                      Way{"Esc", {Action::SelectRow(1), Action::Esc()}},
                      Way{"CloseBox", {Action::SelectRow(1), Action::CloseBox()}},
                      Way{"EnterOnCancel", {Action::SelectRow(1), Action::Tab(), Action::Tab(), Action::Enter()}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty result has its own combination of answers. ShowPik, Cancel and EmptyList give True,
// False, False after a pick, False, True, False after a cancel, and True, True, True here. A
// caller that looks only at ShowPik would take the empty result for a pick.
TEST_F(PickTest, EmptyResultIsNotShownAndReportsEmpty) {
  DefineFourColumns(pik);
  pik.PikSQL(u"SELECT code, name FROM empty_items");
  EXPECT_EQ(pik.ShowPik(), rt::True);
  EXPECT_EQ(pik.Cancel(), rt::True);
  EXPECT_EQ(pik.EmptyList(), rt::True);
  EXPECT_EQ(host.modalShows, 0);
  EXPECT_TRUE(host.Messages().empty());
  // Index 3 lies beyond the two columns of the query, yet no subscript error is raised: the test
  // for a cancelled cycle comes before the array is indexed.
  for (rt::Int16 i : {0, 1, 3}) {  // every index answers with the message
    EXPECT_EQ(pik.SelectedText(i), u"");
    EXPECT_EQ(host.Messages().back().prompt, kCancelledAccess);
  }
}

TEST_F(PickTest, ConfirmingWithoutASelectionEndsAsACancelAfterTheMessage) {
  DefineFourColumns(pik);
  // The dialog gives no second chance: the failed confirmation ends the cycle, so the one click is
  // enough for ShowPik to return.
  host.Script({Action::SelectNone(), Action::Click("cmdOk")});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(pik.Cancel(), rt::True);
  EXPECT_EQ(pik.EmptyList(), rt::False);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"Object Variable not set.");
  EXPECT_EQ(host.Messages()[0].style, 0);
  EXPECT_FALSE(Dlg().IsLoaded());
  // A double-click on empty space in the list behaves the same.
  host.ClearMessages();
  // The row -1 stands for no row. The messages were cleared just before, so that index 0 below is
  // this cycle's message and not the earlier one.
  host.Script({Action::DblClick(-1)});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(host.Messages()[0].prompt, u"Object Variable not set.");
}

TEST_F(PickTest, OtherErrorsInTheCycleShowNumberDashDescription) {
  // The list has one column, but the dialog is made to report two while it
  // is shown: reading the missing sub-item fails inside the cycle.
  pik.PikSQL(u"SELECT code FROM items");
  pik.AddHeader(0, u"Code", 900);
  // The field holds the highest column index, so 1 means the two columns 0 and 1. It has to be
  // changed before the click, because confirming is what reads the sub-items of the row.
  host.Script({Action::SelectRow(0), Action::Inspect([this](headless::Window&) { Dlg().p_iMaxCols = 1; }),
               Action::Click("cmdOk")});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(pik.Cancel(), rt::True);
  ASSERT_EQ(host.Messages().size(), 1u);
  // The general form is the error number, a dash and the description. The missing selection above
  // is the exception, with a fixed text and no number.
  EXPECT_EQ(host.Messages()[0].prompt, u"380-Invalid property value");
  EXPECT_EQ(host.Messages()[0].style, 0);
  EXPECT_FALSE(Dlg().IsLoaded());
}

TEST_F(PickTest, HeaderAtTheLastIndexOverflowsWhileTheDescriptorsAreHandedOver) {
  // The descriptor loop's counter passes 32,767 after its last pass: the
  // cycle fails before the dialog is loaded, as any other error in it.
  pik.PikSQL(u"SELECT code FROM items");
  // AddHeader itself accepts the index, the largest a 16-bit integer can hold. Only ShowPik fails,
  // when its counter would have to become 32,768. No script is needed, since the dialog is never
  // shown.
  pik.AddHeader(32767, u"Code", 900);
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(pik.Cancel(), rt::True);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"6-Overflow");
  EXPECT_EQ(host.Messages()[0].style, 0);
  EXPECT_FALSE(Dlg().IsLoaded());
}

TEST_F(PickTest, SelectedTextRaisesSubscriptErrorsToTheCaller) {
  // A new control has no chosen row at all.
  EXPECT_EQ(ErrorOf([&] { pik.SelectedText(0); }), 9);
  EXPECT_TRUE(host.Messages().empty());

  DefineFourColumns(pik);
  host.Script({Action::SelectRow(0), Action::Enter()});
  ASSERT_EQ(pik.ShowPik(), rt::True);
  EXPECT_EQ(pik.SelectedText(3), u"0.5");
  // After a pick of four columns the valid indexes are 0 to 3, so these are the nearest values
  // outside on either side.
  for (rt::Int16 bad : {4, -1}) {
    EXPECT_EQ(ErrorOf([&] { pik.SelectedText(bad); }), 9);
  }
}

// A descriptor is the header text, two bars and the width. Each AddHeader makes its index the last
// one: after 0, 1 and 2, a second call for 1 leaves two entries, with "B||20" replaced by "B2||25"
// and "C||30" gone.
TEST_F(PickTest, HeadersHandedOverAsDescriptorsInIndexOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<rt::Int16, const char16_t*, rt::Int16>> calls;
    std::vector<rt::Text> descriptors;
  } cases[] = {
      {"redefining a lower index drops the columns above it",
       {{0, u"A", 10}, {1, u"B", 20}, {2, u"C", 30}, {1, u"B2", 25}},
       {u"A||10", u"B2||25"}},
      {"an index never set is handed over as ||0", {{1, u"B", 20}}, {u"||0", u"B||20"}},
      {"negative width", {{0, u"Neg", -15}}, {u"Neg||-15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own host, site and control, so that headers of one case cannot show up in
    // the next.
    headless::Host h(data);
    headless::Site s;
    control::Pik p(h, s);
    p.ActiveConnection(db);
    p.PikSQL(u"SELECT code, name FROM items");
    for (auto& [i, text, width] : c.calls) p.AddHeader(i, text, width);
    std::vector<rt::Text> seen;
    h.Script({Action::Inspect([&](headless::Window&) {
                auto& d = dialog::FrmPik::Shared(h).HeaderDescriptors();
                // UBound is the last valid index and not a count, hence the <= here.
                for (std::int32_t i = 0; i <= d.UBound(); ++i) seen.push_back(d[i]);
              }),
              Action::Click("cmdCancel")});
    p.ShowPik();
    EXPECT_EQ(seen, c.descriptors);
  }
}

TEST_F(PickTest, AddHeaderWithNegativeIndexFailsAndChangesNothing) {
  pik.AddHeader(0, u"Code", 900);
  // The header at index 0 is there to show that the refused call neither resizes the array nor
  // overwrites an entry.
  EXPECT_EQ(ErrorOf([&] { pik.AddHeader(-1, u"Bad", 1); }), 9);
  // Read outside the dialog's handlers, where a failing read would reach the
  // test instead of the cycle's own error handler.
  std::vector<rt::Text> seen;
  host.Script({Action::Inspect([&](headless::Window&) {
                 const auto& d = Dlg().HeaderDescriptors();
                 for (std::int32_t i = 0; i <= d.UBound(); ++i) seen.push_back(d[i]);
               }),
               Action::Click("cmdCancel")});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(seen, (std::vector<rt::Text>{u"Code||900"}));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_FALSE(host.ScriptRanOut());
}

TEST_F(PickTest, CycleWritesTheDialogFields) {
  pik.PikTitle(u"Choose one");
  pik.ShowPik();  // no headers: the fill says so, then shows field-name columns
  dialog::FrmPik& d = Dlg();
  // The test sets no size, so these are the defaults, and the dialog holds them as text. The
  // fields can still be read after the cycle has ended.
  EXPECT_EQ(d.m_iHeight, u"5000");
  EXPECT_EQ(d.m_iWidth, u"5000");
  EXPECT_EQ(d.m_sCaption, u"Choose one");
  EXPECT_EQ(d.m_bHeaderInit, rt::False);
  EXPECT_EQ(d.mSQL, u"SELECT code, name, grp, price FROM items ORDER BY code");
  EXPECT_EQ(d.mConn, nullptr);  // the dialog lets go after the fill
  // Without any AddHeader the dialog still gets an array of one blank entry, so its upper bound is
  // 0.
  EXPECT_EQ(d.HeaderDescriptors().UBound(), 0);
  EXPECT_EQ(d.HeaderDescriptors()[0], u"");
  EXPECT_EQ(host.Messages().front().prompt, u"Atleast one Column Header must be initialised");
}

TEST_F(PickTest, FailedOpenEndsAsACancelWhateverTheEarlierCycleLeft) {
  DefineFourColumns(pik);
  // Cases that give no query use the malformed default. A null "before" means that no extra cycle
  // is run first; the control is still the one used by the cases above it.
  struct Case {
    const char* name;
    const char16_t* before;
    const char16_t* query = u"SELEKT nothing";
  } cases[] = {
      {"first cycle", nullptr},
      {"a new control's empty query", nullptr, u""},
      {"a blank query", nullptr, u"  \r\n "},
      {"a query of comments only", nullptr, u"-- pick\n/* nothing */"},
      {"more than one statement", nullptr, u"SELECT code FROM items; SELECT 1/0; garbage"},
      {"after a pick", u"SELECT code, name, grp, price FROM items"},
      {"after an empty result", u"SELECT code, name FROM empty_items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) {
      pik.PikSQL(c.before);
      host.Script({Action::SelectRow(0), Action::Enter()});
      pik.ShowPik();
    }
    host.ClearMessages();
    // The earlier cycle may have shown the dialog, so the count is reset to cover only the failing
    // cycle.
    host.modalShows = 0;
    pik.PikSQL(c.query);
    EXPECT_EQ(pik.ShowPik(), rt::False);
    EXPECT_EQ(pik.Cancel(), rt::True);
    // After the empty result this flag was True, so a failed open has to reset it and not just
    // leave it alone.
    EXPECT_EQ(pik.EmptyList(), rt::False);
    EXPECT_EQ(host.modalShows, 0);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].prompt, u"Active Connection may not be initialised or SQL Query may be wrong.");
    EXPECT_EQ(host.Messages()[0].style, 0);
    EXPECT_EQ(Dlg().mConn, db);  // kept after a failed open
  }
}

TEST_F(PickTest, UnsetOrClosedConnectionIsAnOpenFailure) {
  DefineFourColumns(pik);
  pik.ActiveConnection(nullptr);
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(host.Messages().at(0).prompt, u"Active Connection may not be initialised or SQL Query may be wrong.");
  auto closed = sqlite::Connection::OpenMemory();
  closed->Close();
  pik.ActiveConnection(closed);
  EXPECT_EQ(pik.ShowPik(), rt::False);
  // Messages pile up across cycles: one for the null connection and one for the closed connection
  // make two.
  EXPECT_EQ(host.Messages().size(), 2u);
}

TEST_F(PickTest, CycleStartedInsideARunningCycleFailsAndLeavesTheRunningOneAlone) {
  DefineFourColumns(pik);
  headless::Site otherSite;
  control::Pik other(host, otherSite);
  other.ActiveConnection(db);
  // The other control's last cycle found no rows.
  other.PikSQL(u"SELECT code FROM empty_items");
  ASSERT_EQ(other.ShowPik(), rt::True);
  ASSERT_EQ(other.EmptyList(), rt::True);
  other.PikSQL(u"SELECT name FROM items");

  struct Case {
    const char* name;
    control::Pik* inner;
  } cases[] = {{"the same control", &pik}, {"another control sharing the dialog", &other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.ClearMessages();
    // It starts as True, so the check below fails if the inner call never runs.
    rt::Boolean inner = rt::True;
    // Row 2 is selected before the inner call and confirmed after it, so the pick of C3 shows that
    // the selection survived.
    host.Script({Action::SelectRow(2), Action::Inspect([&](headless::Window&) { inner = c.inner->ShowPik(); }),
                 Action::Enter()});
    EXPECT_EQ(pik.ShowPik(), rt::True);
    EXPECT_EQ(inner, rt::False);
    // The running cycle ends exactly as it would have without the inner call.
    EXPECT_EQ(pik.Cancel(), rt::False);
    EXPECT_EQ(pik.EmptyList(), rt::False);
    EXPECT_EQ(pik.SelectedText(0), u"C3");
    EXPECT_TRUE(host.Messages().empty());
  }
  // The other control reads a failed pick, not its earlier empty outcome.
  EXPECT_EQ(other.Cancel(), rt::True);
  EXPECT_EQ(other.EmptyList(), rt::False);
  // Once the first is over, the other runs normally.
  host.Script({Action::SelectRow(0), Action::Enter()});
  EXPECT_EQ(other.ShowPik(), rt::True);
  EXPECT_EQ(other.SelectedText(0), u"Apple");
}

TEST_F(PickTest, TextsComeBackUnitForUnit) {
  // A lone surrogate as a UTF-16 client stores it; malformed bytes as the
  // text they read as.
  db->Execute(
      "CREATE TABLE odd (a, b);"
      "INSERT INTO odd VALUES (CAST(X'20EDA08078' AS TEXT), CAST(X'EDB0807A' AS TEXT));"
      "INSERT INTO odd VALUES (CAST(X'61FF' AS TEXT), CAST(X'F09F8D92' AS TEXT));");
  // Without ORDER BY the rows come in the order they were inserted, which the row numbers below
  // rely on. The first stored byte, 20, is a space and is missing from the expected text because
  // it is trimmed.
  pik.PikSQL(u"SELECT a, b FROM odd");
  pik.AddHeader(0, u"A", 900);
  pik.AddHeader(1, u"B", 900);
  struct Case {
    int row;
    rt::Text a, b;
  } cases[] = {
      {0, rt::Text{char16_t(0xD800), u'x'}, rt::Text{char16_t(0xDC00), u'z'}},
      {1, u"a\uFFFD", u"\U0001F352"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    host.Script({Action::SelectRow(c.row), Action::Enter()});
    ASSERT_EQ(pik.ShowPik(), rt::True);
    EXPECT_EQ(pik.SelectedText(0), c.a);
    EXPECT_EQ(pik.SelectedText(1), c.b);
  }
}

// The dialog drops its connection after each successful fill, so the control has to keep its own
// and pass it on again in every cycle.
TEST_F(PickTest, ConnectionHandedOverOnceServesEveryCycle) {
  DefineFourColumns(pik);
  for (int i = 0; i < 3; ++i) {
    host.Script({Action::SelectRow(i), Action::Enter()});
    ASSERT_EQ(pik.ShowPik(), rt::True);
  }
  EXPECT_EQ(pik.SelectedText(0), u"C3");
}

}  // namespace
}  // namespace pik_test
