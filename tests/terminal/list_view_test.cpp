// The terminal list view in a real terminal (tmux), driven as a user would:
// filtering as one types, sorting by a column, cut texts and sideways
// scrolling, the scroll bar, and the host's sizing options. The program is
// a plain pick cycle on the terminal host (list_view_driver.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_data.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_term {
namespace {

class Db {
 public:
  static const std::string& Path() {
    static Db db;
    return db.path_;
  }

 private:
  Db() {
    char tmpl[] = "/tmp/piklist.XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/list.db";
    auto c = sqlite::Connection::OpenFile(path_, false);
    c->Execute(
        "CREATE TABLE people (id INTEGER, name TEXT, city TEXT, amount REAL, secret TEXT);"
        "INSERT INTO people VALUES (1, 'Anna Berg', 'Oslo', 10, 'zebra');"
        "INSERT INTO people VALUES (2, 'Bert Olsen', 'Bergen', 9.5, 'zebra');"
        "INSERT INTO people VALUES (3, 'Carl Berg', 'Trondheim', 100, 'apple');"
        "INSERT INTO people VALUES (4, 'Dora Lind', 'Oslo', -3, 'kiwi');"
        "INSERT INTO people VALUES (5, 'Émile Ångström', 'Malmö', 25, 'kiwi');"
        "CREATE TABLE wide (a TEXT, b TEXT, c TEXT);"
        "INSERT INTO wide VALUES ('alpha-long-text-1234567890', 'beta', 'gamma-end');"
        "INSERT INTO wide VALUES ('short', 'beta two', 'gamma two');"
        "CREATE TABLE many (n INTEGER, label TEXT);"
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 199)"
        " INSERT INTO many SELECT i, printf('row %03d', i) FROM k;");
  }
  ~Db() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, path_;
};

std::vector<std::string> Driver(std::vector<std::string> args) {
  args.insert(args.begin(), {PIK_LIST_DRIVER, "--db", Db::Path()});
  return args;
}

// Five people; the last column is hidden (zero width) but carried.
std::vector<std::string> People(std::vector<std::string> more = {}) {
  std::vector<std::string> a = {"--sql",    "SELECT id, name, city, amount, secret FROM people ORDER BY id",
                                "--header", "Id:600",
                                "--header", "Name:1800",
                                "--header", "City:1500",
                                "--header", "Amount:1200",
                                "--header", "Secret:0"};
  a.insert(a.end(), more.begin(), more.end());
  return Driver(a);
}

std::vector<std::string> Many(std::vector<std::string> more = {}) {
  std::vector<std::string> a = {
      "--sql", "SELECT label, n FROM many ORDER BY n", "--header", "Label:1200", "--header", "N:600"};
  a.insert(a.end(), more.begin(), more.end());
  return Driver(a);
}

const std::string kAnna = "1\tAnna Berg\tOslo\t10\tzebra\n";
const std::string kBert = "2\tBert Olsen\tBergen\t9.5\tzebra\n";
const std::string kCarl = "3\tCarl Berg\tTrondheim\t100\tapple\n";
const std::string kDora = "4\tDora Lind\tOslo\t-3\tkiwi\n";
const std::string kEmile = "5\tÉmile Ångström\tMalmö\t25\tkiwi\n";

std::string See(const Terminal& t, std::string_view text, bool styled = false) {
  bool found = false;
  std::string screen = t.WaitFor(text, &found, styled);
  if (!found) ADD_FAILURE() << "never shown: " << text << "\n" << screen;
  return screen;
}

// One step a user takes: keys (tmux names), or text typed literally.
struct Step {
  enum Kind { kKeys, kText } kind;
  std::vector<std::string> what;
};
Step Keys(std::vector<std::string> k) { return {Step::kKeys, std::move(k)}; }
Step Text(std::string s) { return {Step::kText, {std::move(s)}}; }

struct PickCase {
  const char* name;
  std::vector<Step> steps;
  std::string shownAfter;  // waited for before Enter; empty: nothing
  std::string out;
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class Picks : public ::testing::TestWithParam<PickCase> {};

TEST_P(Picks, ChooseTheRecordTheUserSees) {
  const PickCase& c = GetParam();
  Terminal t(People());
  See(t, "Dora Lind");
  for (const Step& s : c.steps) {
    if (s.kind == Step::kKeys) t.Keys(s.what);
    else t.Literal(s.what[0]);
  }
  if (!c.shownAfter.empty()) See(t, c.shownAfter);
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Filter, Picks,
    ::testing::Values(
        // Every word somewhere in the row's visible columns, in any order,
        // letter case ignored.
        PickCase{"WordsInAnyOrderAndCase", {Text("TROND berg")}, "1/5", kCarl},
        PickCase{"WordsInDifferentColumns", {Text("oslo dora")}, "1/5", kDora},
        PickCase{"LettersBeyondAscii", {Text("ÅNGSTRÖM")}, "1/5", kEmile},
        // The selected row stays selected while it is shown...
        PickCase{"SelectionKeptWhenItSurvives", {Keys({"Down", "Down"}), Text("berg")}, "3/5", kCarl},
        // ...and goes to the first row shown when it is filtered out.
        PickCase{"FirstMatchWhenTheSelectionGoes", {Keys({"Down"}), Text("oslo")}, "2/5", kAnna},
        // Backspace widens the filter; the selection stays on its row.
        PickCase{"BackspaceWidensAndKeepsTheRow",
                 {Text("carl"), Keys({"BSpace", "BSpace", "BSpace", "BSpace", "Down"})},
                 "type to filter",
                 kDora},
        // A filter that matched nothing, widened again.
        PickCase{"NoMatchThenBackspace", {Text("berx"), Keys({"BSpace"})}, "3/5", kAnna}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sort, Picks,
    ::testing::Values(
        // Amounts are numbers: -3 < 9.5 < 10 < 25 < 100 (as texts 9.5 would be last).
        PickCase{"NumbersByValue", {Keys({"M-4", "End"})}, "Amount▲", kCarl},
        PickCase{"NumbersReversed", {Keys({"M-4", "M-4", "Home"})}, "Amount▼", kCarl},
        PickCase{"NumbersReversedLast", {Keys({"M-4", "M-4", "End"})}, "Amount▼", kDora},
        PickCase{"TextByLetters", {Keys({"M-3", "Home"})}, "City▲", kBert},
        PickCase{"TextReversed", {Keys({"M-3", "M-3", "Home"})}, "City▼", kCarl},
        // The selected record stays selected whatever the order, and the
        // row read back is whole, its hidden column too.
        PickCase{"SameRecordAfterSorting", {Keys({"Down", "Down", "Down", "M-2", "M-4"})}, "Amount▲", kDora},
        PickCase{"SortedThenFiltered", {Keys({"M-4", "M-4", "Home"}), Text("o")}, "4/5", kCarl}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Filter, HiddenColumnsNeverMatch) {
  // "apple" and "zebra" are only in the hidden column.
  Terminal t(People());
  See(t, "Dora Lind");
  t.Literal("apple");
  std::string screen = See(t, "no match");
  EXPECT_EQ(screen.find("Carl"), std::string::npos) << screen;
  t.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  t.Literal("zebra");
  See(t, "no match");
  t.Keys({"Escape"});
  EXPECT_EQ(t.Wait().status, 1);
}

TEST(Filter, ShowsOnlyTheMatchesAndMarksWhatMatched) {
  Terminal t(People());
  See(t, "Dora Lind");
  t.Literal("berg");
  std::string screen = See(t, "3/5");
  for (const char* shown : {"Anna Berg", "Bert Olsen", "Carl Berg"})
    EXPECT_NE(screen.find(shown), std::string::npos) << screen;
  for (const char* gone : {"Dora", "Émile"}) EXPECT_EQ(screen.find(gone), std::string::npos) << screen;
  EXPECT_NE(screen.find("Filter: berg"), std::string::npos) << screen;
  // The match in an unselected row stands out (bold, underlined).
  const std::string styled = t.Styled();
  EXPECT_NE(styled.find("Carl \x1b[1;4mBerg"), std::string::npos) << styled;
  EXPECT_NE(styled.find("\x1b[1;4mBerg\x1b[0m\x1b[39m\x1b[49men"), std::string::npos) << styled;
}

TEST(Filter, EditedAtTheCursorAsAShellLineIs) {
  // Ctrl+A, Ctrl+E, Ctrl+U and Ctrl+W around a cursor moved back: what
  // the filter line shows is the edited text.
  const struct {
    const char* name;
    std::vector<std::string> keys;
    const char* shows;
  } cases[] = {
      {"typed at the start", {"e", "r", "g", "C-a", "b"}, "Filter: berg"},
      {"to the end again", {"b", "e", "C-a", "C-e", "r", "g"}, "Filter: berg"},
      {"what is before the cursor", {"r", "g", "C-a", "x", "x", "C-u", "C-a", "b", "e"}, "Filter: berg"},
      {"the word before the cursor", {"b", "e", "r", "g", "C-a", "d", "o", "Space", "C-w", "C-e"}, "Filter: berg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t(People());
    See(t, "Dora Lind");
    t.Keys(c.keys);
    const std::string screen = See(t, "3/5");
    EXPECT_NE(screen.find(c.shows), std::string::npos) << screen;
    t.Keys({"Escape"});
    EXPECT_EQ(t.Wait().status, 1);
  }
}

TEST(Sort, ClickingAHeaderSortsAndAgainReverses) {
  Terminal t(People());
  std::string screen = See(t, "Dora Lind");
  const Cell city = Find(screen, "City");
  ASSERT_GE(city.x, 0) << screen;
  t.Click(city.x, city.y);
  screen = See(t, "City▲");
  EXPECT_LT(Find(screen, "Bergen").y, Find(screen, "Malmö").y) << screen;
  EXPECT_LT(Find(screen, "Malmö").y, Find(screen, "Trondheim").y) << screen;
  t.Click(city.x, city.y);
  screen = See(t, "City▼");
  EXPECT_LT(Find(screen, "Trondheim").y, Find(screen, "Bergen").y) << screen;
  // The help line says which keys sort.
  EXPECT_NE(screen.find("Alt+1-4 sort"), std::string::npos) << screen;
}

// ------------------------------------------------------- cut and sideways

TEST(Wide, CutTextsEndInAnEllipsisAndLeftRightScroll) {
  // 10 + 50 + 50 cells of columns in a list 64 cells wide.
  Terminal t(Driver({"--sql", "SELECT a, b, c FROM wide", "--header", "A:1200", "--header", "B:6000", "--header",
                     "Gamma:6000", "--width", "8000"}));
  std::string screen = See(t, "alpha");
  EXPECT_NE(screen.find("alpha-lo…"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("alpha-long"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("gamma-end"), std::string::npos) << screen;
  EXPECT_NE(screen.find("←→ scroll"), std::string::npos) << screen;
  const int left = Find(screen, "alpha").x;

  // A column at a time: B, then Gamma at the list's left edge.
  t.Keys({"Right"});
  screen = See(t, "gamma-end");
  EXPECT_EQ(Find(screen, "beta two").x, left) << screen;
  EXPECT_EQ(screen.find("alpha"), std::string::npos) << screen;
  t.Keys({"Right"});
  screen = See(t, "Gamma ");
  EXPECT_EQ(Find(screen, "gamma two").x, left) << screen;
  EXPECT_EQ(screen.find("beta"), std::string::npos) << screen;
  // Everything from there on is in view: no further.
  t.Keys({"Right", "Left"});
  screen = See(t, "beta two");
  EXPECT_EQ(Find(screen, "beta two").x, left) << screen;
  t.Keys({"Left", "Left"});
  screen = See(t, "alpha-lo…");
  EXPECT_EQ(Find(screen, "alpha").x, left) << screen;
  t.Keys({"Enter"});
  EXPECT_EQ(t.Wait().out, "alpha-long-text-1234567890\tbeta\tgamma-end\n");
}

// ------------------------------------------------------------ scroll bar

// The scroll bar's column: the list's last, just left of the frame's
// right border on the row of the first item.
int TrackX(const std::string& screen, const Cell& firstItem) {
  const std::string line = Row(screen, firstItem.y);
  int x = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (x > firstItem.x && line.compare(i, 3, "│") == 0) return x - 1;
    ++x;
  }
  return -1;
}

TEST(ScrollBar, ClickAtTheBottomOfTheTrackGoesToTheEnd) {
  Terminal t(Many());
  std::string screen = See(t, "row 015");
  const Cell first = Find(screen, "row 000");
  const Cell last = Find(screen, "row 015");
  const int trackX = TrackX(screen, first);
  ASSERT_GT(trackX, first.x) << screen;
  t.Click(trackX, last.y);
  screen = See(t, "row 199");
  EXPECT_EQ(screen.find("row 000"), std::string::npos) << screen;
  // The view moved, not the selection: Enter picks the first row.
  t.Keys({"Enter"});
  EXPECT_EQ(t.Wait().out, "row 000\t0\n");
}

TEST(ScrollBar, DraggingTheThumbMovesTheView) {
  Terminal t(Many());
  std::string screen = See(t, "row 015");
  const Cell first = Find(screen, "row 000");
  const Cell last = Find(screen, "row 015");
  const int trackX = TrackX(screen, first);
  ASSERT_GT(trackX, first.x) << screen;
  const int middle = (first.y + last.y) / 2;
  t.Drag(trackX, first.y, {{trackX, first.y + 2}, {trackX, middle}});
  screen = See(t, "row 1");
  EXPECT_EQ(screen.find("row 000"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("row 199"), std::string::npos) << screen;
  // About the middle of 200 rows.
  EXPECT_NE(screen.find("row 09"), std::string::npos) << screen;
  t.Drag(trackX, middle, {{trackX, first.y}});
  See(t, "row 000");
}

// ------------------------------------------------------------ the host's options

TEST(Sizing, FillTheTerminalWhateverTheSize) {
  Terminal t(Many({"--fill"}), 100, 30);
  std::string screen = See(t, "row 000");
  EXPECT_EQ(Find(screen, "┌").x, 0) << screen;
  EXPECT_EQ(Find(screen, "┌").y, 0) << screen;
  EXPECT_NE(Row(screen, 29).find("Filter:"), std::string::npos) << screen;
  // 30 rows less the frame (2), the header and the buttons' row: 26 items.
  EXPECT_NE(screen.find("row 025"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("row 026"), std::string::npos) << screen;
  // The buttons stand at the bottom right.
  const Cell cancel = Find(screen, "[Cancel]");
  EXPECT_EQ(cancel.y, 28) << screen;
  EXPECT_EQ(cancel.x, 100 - 1 - 8) << screen;
  // A smaller terminal: the dialog follows.
  t.Resize(60, 12);
  screen = See(t, "row 007");
  EXPECT_EQ(screen.find("row 008"), std::string::npos) << screen;
  EXPECT_EQ(Find(screen, "[Cancel]").x, 60 - 1 - 8) << screen;
  t.Keys({"End", "Enter"});
  EXPECT_EQ(t.Wait().out, "row 199\t199\n");
}

TEST(Sizing, ColumnsFittedToTheirContent) {
  Terminal t(People({"--fit"}), 80, 24);
  std::string screen = See(t, "Dora Lind");
  // "Émile Ångström", the widest name, and a blank.
  EXPECT_EQ(Find(screen, "City").x - Find(screen, "Name").x, 15) << screen;
  EXPECT_EQ(Find(screen, "Name").x - Find(screen, "Id").x, 3) << screen;
  // The hidden column stays hidden.
  EXPECT_EQ(screen.find("Secret"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("zebra"), std::string::npos) << screen;
}

TEST(Sizing, FittedColumnsAreCutSoThatAllFit) {
  Terminal t(Driver({"--sql", "SELECT a, b, c FROM wide", "--header", "A:1200", "--header", "B:6000", "--header",
                     "Gamma:6000", "--fit"}));
  std::string screen = See(t, "Gamma");
  EXPECT_NE(screen.find("gamma-end"), std::string::npos) << screen;
  EXPECT_NE(screen.find("…"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("←→ scroll"), std::string::npos) << screen;
}

TEST(Notice, ALineOfItsOwnInTheList) {
  Terminal t(Many({"--notice", "more rows exist: the first 200 are shown"}));
  std::string screen = See(t, "more rows exist");
  // It takes the list's last row: one item row less.
  EXPECT_NE(screen.find("row 014"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("row 015"), std::string::npos) << screen;
  EXPECT_LT(Find(screen, "row 014").y, Find(screen, "more rows exist").y) << screen;
  EXPECT_LT(Find(screen, "more rows exist").y, Find(screen, "[  Ok  ]").y) << screen;
}

}  // namespace
}  // namespace pik_term
