// The dialog: its layout, its handlers, and the filling of its list.
#include "tests/error_of.h"
#include "tests/fixture.h"

namespace pik_test {
namespace {

// What the list held while the dialog was shown.
struct Seen {
  std::vector<std::pair<std::string, float>> columns;
  std::vector<std::vector<std::string>> rows;
  // Starts at a value the tests do not expect, so a look that never ran cannot pass for a real
  // result.
  rt::Int16 maxCols = -99;
  rt::Boolean emptyList = 1;
};

// Drives the control through whole pick cycles and copies the list's contents out while the dialog
// is up, so that tests can compare plain values after it has closed.
class FillTest : public PickTest {
 protected:
  // Runs a cycle that records the list and then cancels.
  Seen RunAndLook(int maxRows = 5) {
    Seen seen;
    // The inspection comes before the click because the list has to be read while the dialog is
    // shown. It writes to seen by reference during ShowPik, which returns only after the script
    // has closed the dialog.
    host.Script(
        {Action::Inspect([&](headless::Window& w) { seen = Look(w, maxRows); }), Action::Click("cmdCancel")});
    pik.ShowPik();
    return seen;
  }
  Seen Look(headless::Window& w, int maxRows) {
    Seen s;
    headless::List* list = w.FindList("lstPik");
    for (const auto& c : list->Columns()) s.columns.emplace_back(U(c.text), c.width);
    // Only the first maxRows rows are copied, so a test that needs the true row count of a long
    // list must ask RowCount itself.
    for (int r = 0; r < list->RowCount() && r < maxRows; ++r) {
      std::vector<std::string> row;
      for (std::size_t c = 0; c < list->Columns().size(); ++c)
        row.push_back(U(list->Cell(r, static_cast<std::int32_t>(c))));
      s.rows.push_back(row);
    }
    s.maxCols = Dlg().p_iMaxCols;
    s.emptyList = Dlg().p_bEmptyList;
    return s;
  }
  // Headers(3) adds H0 with width 100, H1 with 200 and H2 with 300, so a column's title and width
  // both tell which descriptor it came from.
  void Headers(int n) {
    for (int i = 0; i < n; ++i)
      pik.AddHeader(static_cast<rt::Int16>(i), T("H" + std::to_string(i)), static_cast<rt::Int16>(100 * (i + 1)));
  }
};

TEST_F(FillTest, DescriptorsAgainstFields) {
  // u is the last descriptor index, c the number of fields.
  db->Execute(
      "CREATE TABLE four (first, second, third, fourth);"
      "INSERT INTO four VALUES ('a', 'b', 'c', 'd');");
  // In each case maxCols is c - 1, the last data column, whatever the number of descriptors. Two
  // descriptors over four fields give u = 1 and maxCols 3; three over two fields give u = 2, three
  // columns, but maxCols 1.
  struct Case {
    const char* name;
    int descriptors;
    const char16_t* sql;
    std::vector<std::pair<std::string, float>> columns;
    std::vector<std::string> row;
    rt::Int16 maxCols;
  } cases[] = {
      {"u < c: field-name columns of width 0 carry the rest",
       2,
       u"SELECT * FROM four",
       {{"H0", 100}, {"H1", 200}, {"THIRD", 0}, {"FOURTH", 0}},
       {"a", "b", "c", "d"},
       3},
      {"u = c: the extra column stays empty",
       3,
       u"SELECT first, second FROM four",
       {{"H0", 100}, {"H1", 200}, {"H2", 300}},
       {"a", "b", ""},
       1},
      {"u < c with one descriptor per field",
       4,
       u"SELECT * FROM four",
       {{"H0", 100}, {"H1", 200}, {"H2", 300}, {"H3", 400}},
       {"a", "b", "c", "d"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A host, site and control of its own for each case keep descriptors and messages from
    // reaching the next one; only the database and the data access are shared.
    headless::Host h(data);
    headless::Site s;
    control::Pik p(h, s);
    p.ActiveConnection(db);
    p.PikSQL(c.sql);
    for (int i = 0; i < c.descriptors; ++i)
      p.AddHeader(static_cast<rt::Int16>(i), T("H" + std::to_string(i)), static_cast<rt::Int16>(100 * (i + 1)));
    Seen seen;
    h.Script({Action::Inspect([&](headless::Window& w) {
                headless::List* list = w.FindList("lstPik");
                for (const auto& col : list->Columns()) seen.columns.emplace_back(U(col.text), col.width);
                // Unlike in Look, each inner vector holds a single cell of row 0, so rows[k][0] is
                // the text in column k. The loop after the pick joins them into one row for the
                // comparison.
                for (std::size_t k = 0; k < list->Columns().size(); ++k)
                  seen.rows.push_back({U(list->Cell(0, static_cast<std::int32_t>(k)))});
              }),
              Action::SelectRow(0), Action::Enter()});
    EXPECT_EQ(p.ShowPik(), rt::True);
    EXPECT_EQ(seen.columns, c.columns);
    std::vector<std::string> cells;
    for (auto& r : seen.rows) cells.push_back(r[0]);
    EXPECT_EQ(cells, c.row);
    EXPECT_EQ(dialog::FrmPik::Shared(h).p_iMaxCols, c.maxCols);
    // The chosen row carries every data column, the zero-width ones too.
    for (rt::Int16 i = 0; i <= c.maxCols; ++i) EXPECT_EQ(U(p.SelectedText(i)), c.row[i]);
    EXPECT_TRUE(h.Messages().empty());
  }
}

// Here u = 3 and c = 2. All four columns are made before a record is read, so they remain while
// the first record fails on a field the result does not have and no row appears.
TEST_F(FillTest, TwoDescriptorsMoreThanFieldsFailOnTheFirstRecord) {
  Headers(4);
  pik.PikSQL(u"SELECT code, name FROM items");
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns.size(), 4u);
  EXPECT_TRUE(seen.rows.empty());
  EXPECT_EQ(seen.maxCols, 3);
  EXPECT_EQ(seen.emptyList, rt::False);
  ASSERT_EQ(host.Messages().size(), 1u);
  // The prompt is the error number followed directly by its description, with nothing between
  // them.
  EXPECT_EQ(U(host.Messages()[0].prompt), "3265No field has that index in the result.");
  EXPECT_EQ(host.Messages()[0].style, 16);
  EXPECT_EQ(Dlg().mConn, nullptr);

  // Without records the same columns give the empty outcome and no message.
  host.ClearMessages();
  // With no record to read, the missing field is never asked for, so the same mismatch goes
  // unnoticed and the pick ends as empty.
  pik.PikSQL(u"SELECT code, name FROM empty_items");
  EXPECT_EQ(pik.ShowPik(), rt::True);
  EXPECT_EQ(pik.EmptyList(), rt::True);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(FillTest, GeneralFailureShowsItsMessageBeforeLettingGo) {
  Headers(4);
  pik.PikSQL(u"SELECT code, name FROM items");
  bool connectionHeld = false;
  long refsDuringMessage = 0;
  // The hook runs while the message is up, which is the only moment to see what the dialog still
  // holds. The count taken here is compared as a difference, so the test does not depend on how
  // many references the fixture keeps.
  host.onMessage = [&](const headless::Message&) {
    connectionHeld = Dlg().mConn != nullptr;
    refsDuringMessage = db.use_count();
  };
  RunAndLook();
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_TRUE(connectionHeld);
  // Then the dialog's reference and the recordset's (which holds the
  // connection while it is open) are gone.
  EXPECT_EQ(Dlg().mConn, nullptr);
  EXPECT_EQ(db.use_count(), refsDuringMessage - 2);
}

// The expected titles pin down the case mapping: final sigma becomes the ordinary capital, the
// accented omicron keeps its accent, full-width letters stay full-width, and the sharp s stays as
// it is instead of growing into two letters.
TEST_F(FillTest, FieldNamesInEveryScriptBecomeUpperCaseTitles) {
  db->Execute(
      "CREATE TABLE names (\"\u03BA\u03C9\u03B4\u03B9\u03BA\u03CC\u03C2\", \"\u0438\u043C\u044F\","
      " \"\uFF4E\uFF41\uFF4D\uFF45\", \"stra\u00DFe\");"
      "INSERT INTO names VALUES (1, 2, 3, 4);");
  pik.PikSQL(u"SELECT * FROM names");
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns,
            (std::vector<std::pair<std::string, float>>{{"\u039A\u03A9\u0394\u0399\u039A\u038C\u03A3", 0},
                                                        {"\u0418\u041C\u042F", 0},
                                                        {"\uFF2E\uFF21\uFF2D\uFF25", 0},
                                                        {"STRA\u00DFE", 0}}));
}

TEST_F(FillTest, WithoutDescriptorsEveryFieldIsAZeroWidthUpperCaseColumn) {
  // No descriptor was added, so the message about missing headers appears, but it is only a notice
  // with style 0: the fill goes on and the rows arrive, their leading and trailing spaces kept.
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns,
            (std::vector<std::pair<std::string, float>>{{"CODE", 0}, {"NAME", 0}, {"GRP", 0}, {"PRICE", 0}}));
  ASSERT_EQ(seen.rows.size(), 3u);
  EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"B2", "  Banana split  ", "", "2.25"}));
  ASSERT_GE(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"Atleast one Column Header must be initialised");
  EXPECT_EQ(host.Messages()[0].style, 0);
}

TEST_F(FillTest, DescriptorTitlesKeepTheirCaseAndWidths) {
  // Three descriptors over four fields: the given titles are taken as they are, even an empty one
  // with width 0, and only the fourth column falls back to its upper-case field name.
  pik.AddHeader(0, u"Code", 975);
  pik.AddHeader(1, u"", 0);
  pik.AddHeader(2, u"mixed Case", 1500);
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns, (std::vector<std::pair<std::string, float>>{
                              {"Code", 975}, {"", 0}, {"mixed Case", 1500}, {"PRICE", 0}}));
}

TEST_F(FillTest, NullValuesShowAsEmptyTexts) {
  db->Execute("CREATE TABLE holes (a, b); INSERT INTO holes VALUES (NULL, 'x'), ('y', NULL);");
  pik.PikSQL(u"SELECT a, b FROM holes");
  Headers(2);
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.rows, (std::vector<std::vector<std::string>>{{"", "x"}, {"y", ""}}));
}

TEST_F(FillTest, BadWidthTextEndsTheFillAfterTheEarlierColumns) {
  pik.AddHeader(0, u"Code", 900);
  pik.AddHeader(1, u"Bad||title", 50);  // cut at its "||": "title||50" is no number
  // Columns are added one at a time, so the first is already in the list when the second width
  // fails to convert with error 13. The records come after the columns, hence no rows.
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns, (std::vector<std::pair<std::string, float>>{{"Code", 900}}));
  EXPECT_TRUE(seen.rows.empty());
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"13Type mismatch");
  EXPECT_EQ(host.Messages()[0].style, 16);
}

TEST_F(FillTest, CommandWithoutResultSetFailsAtTheFirstUse) {
  Headers(1);
  // The command itself succeeds, so this does not count as a query that could not be opened. The
  // error arises when the fill first uses the closed recordset, before a column is added.
  pik.PikSQL(u"CREATE TABLE side_effect (x)");
  Seen seen = RunAndLook();
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(U(host.Messages()[0].prompt), "3704The recordset is closed: the command returned no result set.");
  EXPECT_EQ(host.Messages()[0].style, 16);
  EXPECT_TRUE(seen.columns.empty());
}

// The last row has index 32767, the largest value an Int16 holds. Every row is therefore in the
// list before the counting overflows, and the last one can still be picked after the message.
TEST_F(FillTest, ThirtyTwoThousandSevenHundredSixtyEightRecordsFillThenOverflow) {
  MakeRows(*db, "big", 4, 32768);
  pik.PikSQL(u"SELECT * FROM big");
  Headers(4);
  std::int32_t rows = 0;
  host.Script({Action::Inspect([&](headless::Window& w) { rows = w.FindList("lstPik")->RowCount(); }),
               Action::SelectRow(32767), Action::Enter()});
  EXPECT_EQ(pik.ShowPik(), rt::True);  // the user can still pick from the full list
  EXPECT_EQ(rows, 32768);
  EXPECT_EQ(Row(3), (std::vector<std::string>{"a32767", "b32767", "c32767", "d32767"}));
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"6Overflow");
  EXPECT_EQ(host.Messages()[0].style, 16);
}

// One record more and the last index would be 32768, which no Int16 can hold. The overflow now
// comes after the columns but before the first row, and the list is still not reported as empty.
TEST_F(FillTest, ThirtyTwoThousandSevenHundredSixtyNineRecordsOverflowBeforeTheFirstItem) {
  MakeRows(*db, "big", 2, 32769);
  pik.PikSQL(u"SELECT * FROM big");
  Headers(2);
  Seen seen = RunAndLook();
  EXPECT_EQ(seen.columns.size(), 2u);
  EXPECT_TRUE(seen.rows.empty());
  EXPECT_EQ(seen.emptyList, rt::False);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"6Overflow");
}

// For 7000 by 5000 the inner area is 6910 by 4625 at layout time. The list gets 4625 - 350 = 4275
// in height and the buttons start at 4295; they end at 4645, which is the inner height once the
// window has grown by 20.
TEST_F(FillTest, LoadLaysTheDialogOutFromTheRequestedSize) {
  pik.PikWidth(7000);
  pik.PikHeight(5000);
  pik.PikTitle(u"Sized");
  Headers(4);
  struct Layout {
    float width, height, scaleWidth, scaleHeight, listW, listH, okTop, cancelTop, okLeft, cancelLeft;
  } got{};
  host.Script({Action::Inspect([&](headless::Window& w) {
                 got = {w.Width(),
                        w.Height(),
                        w.ScaleWidth(),
                        w.ScaleHeight(),
                        w.List("lstPik").Width(),
                        w.List("lstPik").Height(),
                        w.Control("cmdOk").Top(),
                        w.Control("cmdCancel").Top(),
                        w.Control("cmdOk").Left(),
                        w.Control("cmdCancel").Left()};
                 EXPECT_EQ(w.Caption(), u"Sized");
                 EXPECT_EQ(w.Control("cmdOk").Width(), 975);
                 EXPECT_EQ(w.Control("cmdOk").Height(), 350);
                 EXPECT_EQ(w.List("lstPik").Left(), 0);
                 EXPECT_EQ(w.List("lstPik").Top(), 0);
               }),
               Action::Click("cmdCancel")});
  pik.ShowPik();
  // The frame takes 2 x 45 twips across and 330 + 45 down; the list height
  // was computed before the window grew by its final 20 twips.
  const float innerWidth = 7000 - 90, innerHeightAtLayout = 5000 - 375;
  EXPECT_EQ(got.width, 7000);
  EXPECT_EQ(got.height, 5020);
  EXPECT_EQ(got.scaleWidth, innerWidth);
  EXPECT_EQ(got.scaleHeight, innerHeightAtLayout + 20);
  EXPECT_EQ(got.listW, 7000);  // wider than the inner area
  EXPECT_EQ(got.listH, innerHeightAtLayout - 350);
  EXPECT_EQ(got.okTop, got.listH + 20);
  EXPECT_EQ(got.cancelTop, got.listH + 20);
  // Two buttons of 975 with a gap of 20 are set against the right edge: OK starts at 6910 - 1970 =
  // 4940 and Cancel at 5935.
  EXPECT_EQ(got.okLeft, innerWidth - (2 * 975 + 20));
  EXPECT_EQ(got.cancelLeft, innerWidth - 975);
}

TEST_F(FillTest, LoadFailsOnASizeTextThatIsNoNumber) {
  dialog::FrmPik& d = Dlg();
  d.m_iWidth = u"wide";
  d.m_iHeight = u"5000";
  // Set beforehand so that a later load step changing the flag would be noticed.
  d.PikCanceled(rt::False);
  // Loading the dialog directly lets the conversion error reach the caller as a raised error.
  EXPECT_EQ(ErrorOf([&] { host.Load(d); }), 13);
  EXPECT_EQ(d.PikCanceled(), rt::False);  // stopped before the later steps
  EXPECT_TRUE(host.Messages().empty());   // and before the fill
  host.Unload(d);
}

// The upper bound follows the index given last, not the highest so far: it goes from 3 to 5 and
// back to 2, dropping the entries above. Descriptors therefore have to be added in ascending
// order. Skipped entries are empty texts, and a negative index raises error 9.
TEST_F(FillTest, HeaderDescriptorArrayOfTheDialog) {
  dialog::FrmPik& d = Dlg();
  EXPECT_FALSE(d.HeaderDescriptors().IsCreated());
  d.PikHeaders(3, u"x||1");
  EXPECT_EQ(d.HeaderDescriptors().UBound(), 3);
  EXPECT_EQ(d.HeaderDescriptors()[0], u"");
  d.PikHeaders(5, u"y||2");
  d.PikHeaders(2, u"z||3");
  EXPECT_EQ(d.HeaderDescriptors().UBound(), 2);
  EXPECT_EQ(d.HeaderDescriptors()[2], u"z||3");
  EXPECT_EQ(ErrorOf([&] { d.PikHeaders(-1, u"bad"); }), 9);
}

TEST_F(FillTest, ActivationWithAnEmptyListHidesAtOnce) {
  Headers(2);
  pik.PikSQL(u"SELECT code, name FROM empty_items");
  dialog::FrmPik& d = Dlg();
  // The test sets the dialog's fields itself and then loads and shows it in separate steps, so the
  // state between the two can be checked.
  d.mConn = db;
  d.mSQL = u"SELECT code, name FROM empty_items";
  d.m_iHeight = d.m_iWidth = u"5000";
  d.m_bHeaderInit = rt::False;
  host.Load(d);
  EXPECT_EQ(d.p_bEmptyList, rt::True);
  EXPECT_EQ(d.PikCanceled(), rt::False);
  host.Show(d, host::kModal);  // no script: it must hide by itself
  EXPECT_FALSE(host.ScriptRanOut());
  // Hiding is not unloading: the dialog keeps its state after the modal show returns, and the test
  // has to unload it itself.
  EXPECT_TRUE(d.IsLoaded());
  EXPECT_EQ(d.PikCanceled(), rt::False);
  host.Unload(d);
}

TEST_F(FillTest, CloseBoxUnloadsAndTheListIsGone) {
  Headers(4);
  // Selecting a row does not choose it. Closing by the box afterwards still returns False, and the
  // dialog is unloaded rather than hidden, as the event order shows.
  host.Script({Action::SelectRow(0), Action::CloseBox()});
  EXPECT_EQ(pik.ShowPik(), rt::False);
  EXPECT_EQ(host.events, (std::vector<std::string>{"Load", "Show", "Activate", "Unload"}));
  EXPECT_FALSE(Dlg().IsLoaded());
}

}  // namespace
}  // namespace pik_test
