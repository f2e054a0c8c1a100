// The pik program in a real terminal (tmux): what the screen shows, what
// pik prints and how it exits, and the terminal as it was afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_data.h"
#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_term {
namespace {

// ------------------------------------------------------------ the keyboard

struct KeyCase {
  // Becomes the last part of the test's name through the lambda at INSTANTIATE_TEST_SUITE_P, so it
  // must be unique in the suite and made of letters, digits and underscores, as GoogleTest
  // demands.
  const char* name;
  // Key names as tmux spells them, sent in this order: "M-o" is Alt+O, "C-u" is Ctrl+U, "BTab" is
  // Shift+Tab, and a single letter is typed as itself.
  std::vector<std::string> keys;
  int status;
  // The picked row, its fields separated by tabs and ended by a new line, or empty for a cancelled
  // pick. A null field leaves two tabs next to each other, as in Banana split's row.
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keyboard : public ::testing::TestWithParam<KeyCase> {};

// Each case gets a terminal and a pik process of its own, so no selection or filter text carries
// over. The keys go out after a row of the list is on the screen, which means that the dialog is
// up to receive them. The title passed to ExpectRestored is text of the dialog that must be gone
// once pik has ended.
TEST_P(Keyboard, EndsThePickAsTheKeysSay) {
  const KeyCase& c = GetParam();
  Terminal t(Fruit());
  Shown(t, "Clementine");
  t.Keys(c.keys);
  Result r = t.Wait();
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  ExpectRestored(t, "Pick a fruit");
}

// The rows stand in the order A1, B2, C3, C4, D5 with the first one selected. Down, Down, Up, Down
// therefore goes B2, C3, B2, C3 and picks Cherry. Tab goes from the list to Ok, to Cancel and back
// to the list, so three Tabs leave End to the list again, while one Shift+Tab from the list lands
// on Cancel.
INSTANTIATE_TEST_SUITE_P(
    Picks, Keyboard,
    ::testing::Values(
        KeyCase{"EnterPicksTheFirstRow", {"Enter"}, 0, kAppleRow},
        KeyCase{"ArrowsThenEnter", {"Down", "Down", "Up", "Down", "Enter"}, 0, "C3\tCherry\tstone\t3\n"},
        // Texts come back trimmed; a null is an empty text.
        KeyCase{"TrimmedAndNull", {"Down", "Enter"}, 0, "B2\tBanana split\t\t2.25\n"},
        KeyCase{"EndThenEnter", {"End", "Enter"}, 0, "D5\tDate\tstone\t4\n"},
        KeyCase{"HomeAfterEnd", {"End", "Home", "Enter"}, 0, kAppleRow},
        KeyCase{"TabToOkThenEnter", {"Down", "Tab", "Enter"}, 0, "B2\tBanana split\t\t2.25\n"},
        KeyCase{"SpaceOnOk", {"Tab", "Space"}, 0, kAppleRow},
        KeyCase{"TabsRoundToTheList", {"Tab", "Tab", "Tab", "End", "Enter"}, 0, "D5\tDate\tstone\t4\n"},
        KeyCase{"AltO", {"Down", "M-o"}, 0, "B2\tBanana split\t\t2.25\n"},
        // What is typed filters the list (list_view_test.cpp has the rest).
        KeyCase{"TypingFilters", {"c", "4", "Enter"}, 0, "C4\tClementine\tcitrus\t1.2\n"},
        // Enter with nothing left to pick does nothing: typing goes on.
        KeyCase{"EnterWithNoMatchDoesNothing", {"z", "z", "Enter", "BSpace", "BSpace", "Enter"}, 0, kAppleRow},
        KeyCase{"CtrlUClearsTheFilter", {"x", "y", "C-u", "Enter"}, 0, kAppleRow},
        KeyCase{"CtrlWTakesBackTheLastWord",
                {"c", "h", "e", "r", "Space", "q", "C-w", "Enter"},
                0,
                "C3\tCherry\tstone\t3\n"},
        KeyCase{"EscCancels", {"Down", "Escape"}, 1, ""},
        KeyCase{"EnterOnCancelCancels", {"Tab", "Tab", "Enter"}, 1, ""},
        KeyCase{"ShiftTabReachesCancel", {"BTab", "Enter"}, 1, ""}, KeyCase{"AltC", {"M-c"}, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- the filter's text and the keys

TEST(Filter, StartsWithTheQueryAndPrintsWhatEndedThePick) {
  // With --print-query the filter's text is the first line printed; with --expect a line for the
  // key that ended the pick comes before the row. Typing c, h and Ctrl+X with both options gives
  // "ch", "ctrl-x" and then Cherry's row. Enter is reported as an empty line, so that output
  // starts with a new line.
  const struct {
    const char* name;
    std::vector<std::string> options, keys;
    int status;
    const char* out;
  } cases[] = {
      {"QueryFilters", {"--query", "che"}, {"Enter"}, 0, "C3\tCherry\tstone\t3\n"},
      {"PrintQueryAndExpectedKey",
       {"--print-query", "--expect", "ctrl-x,f2"},
       {"c", "h", "C-x"},
       0,
       "ch\nctrl-x\nC3\tCherry\tstone\t3\n"},
      {"EnterIsTheEmptyKey", {"--expect", "f2", "-q", "dat"}, {"Enter"}, 0, "\nD5\tDate\tstone\t4\n"},
      {"FunctionKey", {"--expect", "f2"}, {"Down", "F2"}, 0, "f2\nB2\tBanana split\t\t2.25\n"},
      // The typed text is the answer when nothing matches it.
      {"NoMatchGivesTheQuery", {"--print-query"}, {"z", "q", "Enter"}, 1, "zq\n"},
      {"CancelGivesTheQuery", {"--print-query", "-q", "app"}, {"Escape"}, 1, "app\n"},
  };
  for (const auto& c : cases) {
    // All the cases share one test, so a failure needs this trace to say which of them it belongs
    // to.
    SCOPED_TRACE(c.name);
    Terminal t(Fruit(c.options));
    // The wait is for the title and not for a row, because a starting query may have filtered the
    // row away: "dat" leaves no Clementine to wait for.
    Shown(t, "Pick a fruit");
    t.Keys(c.keys);
    Result r = t.Wait();
    // An Enter that matches nothing ends the pick with 1 when --print-query is given. Without that
    // option the same Enter leaves the dialog open, as EnterWithNoMatchDoesNothing above shows.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// ---------------------------------------------------------------- the mouse

TEST(Mouse, DoubleClickPicksTheRowUnderIt) {
  Terminal t(Fruit());
  std::string screen = See(t, "Cherry");
  Cell cherry = Find(screen, "Cherry");
  // Find gives negative coordinates for text that is not on the screen. Stopping here keeps the
  // test from clicking on a cell that does not exist.
  ASSERT_GE(cherry.x, 0) << screen;
  // The last argument is the number of clicks. The cell comes from the screen just read, so the
  // test holds wherever the dialog places the row.
  t.Click(cherry.x, cherry.y, 2);
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "C3\tCherry\tstone\t3\n");
  ExpectRestored(t, "Pick a fruit");
}

TEST(Mouse, DoubleClickInTheOlderEncoding) {
  Terminal t(Fruit());
  std::string screen = See(t, "Cherry");
  Cell cherry = Find(screen, "Cherry");
  // Same cell and same double click as in the test above. The added argument asks for the older
  // mouse encoding, and pik must pick the same row from it.
  t.Click(cherry.x, cherry.y, 2, true);
  EXPECT_EQ(t.Wait().out, "C3\tCherry\tstone\t3\n");
}

// Date is the last row, so a click that was ignored would show: Ok would then print Apple, the row
// selected at the start.
TEST(Mouse, ClickSelectsAndOkPicks) {
  Terminal t(Fruit());
  std::string screen = See(t, "Date");
  Cell date = Find(screen, "Date"), ok = Find(screen, "Ok");
  ASSERT_GE(ok.x, 0) << screen;
  t.Click(date.x, date.y);
  // The click alone selects: the row is highlighted (reverse video).
  See(t, "\x1b[7mD5", true);
  // Sent after the highlight has been seen, so a wrong result here points to the button and not to
  // a selection still on its way.
  t.Click(ok.x, ok.y);
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "D5\tDate\tstone\t4\n");
}

struct CancelCase {
  const char* name;
  // Text searched for on the screen to find the place to click, so it must not appear earlier on
  // the screen than the button or box meant.
  const char* target;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class MouseCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(MouseCancel, ClickCancels) {
  Terminal t(Fruit());
  std::string screen = See(t, "Clementine");
  Cell at = Find(screen, GetParam().target);
  ASSERT_GE(at.x, 0) << screen;
  // One cell right of where the text starts: for "[X]" that is the X between the brackets, for
  // "Cancel" the letter a.
  t.Click(at.x + 1, at.y);
  Result r = t.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectRestored(t, "Pick a fruit");
}

INSTANTIATE_TEST_SUITE_P(Buttons, MouseCancel,
                         ::testing::Values(CancelCase{"CancelButton", "Cancel"}, CancelCase{"CloseBox", "[X]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mouse, ClickOutsideTheRowsSelectsNothingNew) {
  Terminal t(Fruit());
  std::string screen = See(t, "Date");
  // Date is the last of the five rows, so the cell two lines lower in the same column lies below
  // the list's content.
  Cell date = Find(screen, "Date");
  // Below the last row: no row there, the selection stays on the first.
  t.Click(date.x, date.y + 2);
  // Enter picks whatever is selected, which turns the unchanged selection into something the
  // output can prove.
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.out, kAppleRow);
}

// One notch of the wheel moves the view by three rows. With 16 rows visible, the view goes from
// 000-015 to 003-018.
TEST(Mouse, WheelScrollsTheViewNotTheSelection) {
  Terminal t(Many());
  std::string screen = See(t, "row 010");
  Cell first = Find(screen, "row 000");
  t.Wheel(first.x, first.y, true);
  // Row 018 was below the view before the wheel turned, so seeing it proves that the scrolled list
  // has been drawn. A row such as 010 is visible both before and after and would prove nothing.
  screen = See(t, "row 018");
  // Row 003 now stands on the line that row 000 had, and row 002 has left the screen, for which
  // Find gives a y of -1.
  EXPECT_EQ(Find(screen, "row 003").y, first.y) << screen;
  EXPECT_EQ(Find(screen, "row 002").y, -1) << screen;
  // Enter still picks the selected row, now out of view.
  t.Keys({"Enter"});
  EXPECT_EQ(t.Wait().out, "row 000\t0\n");
}

// ------------------------------------------------------------ long lists

TEST(Scrolling, KeysKeepTheSelectionInViewAndDrawOnlyWhatFits) {
  Terminal t(Many());
  std::string screen = See(t, "row 000");
  // Line of the first item, below the list's header. The position of the last visible row is
  // checked against it further down.
  const int firstRowY = Find(screen, "row 000").y;
  // 5000 twips of height: 17 list rows, the header and 16 items.
  EXPECT_NE(screen.find("row 015"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("row 016"), std::string::npos) << screen;

  t.Keys({"End"});
  screen = See(t, "row 199");
  // The selected last row sits on the bottom line of the list, 15 lines below the first. The top
  // row is then 199 - 15 = 184, so 183 must be out of view.
  EXPECT_EQ(Find(screen, "row 199").y, firstRowY + 15) << screen;
  EXPECT_EQ(screen.find("row 183"), std::string::npos) << screen;

  // Home brings rows 000 to 015 back and PageDown moves on by a page of 16. Row 016 is in neither
  // the view after End nor the one after Home, so waiting for it shows that both keys were
  // handled.
  t.Keys({"Home", "PageDown"});
  screen = See(t, "row 016");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "row 016\t16\n");
}

TEST(Scrolling, PageUpGoesBackAPage) {
  Terminal t(Many());
  Shown(t, "row 000");
  // The selection goes 000, 016, 032 and back to 016. The keys are sent in one go, so pik must
  // handle them in turn without a pause for drawing.
  t.Keys({"PageDown", "PageDown", "PageUp", "Enter"});
  EXPECT_EQ(t.Wait().out, "row 016\t16\n");
}

// ------------------------------------------------------------ the results

TEST(Results, EmptyResultShowsNoDialog) {
  // No key is ever typed: pik must end on its own.
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT a, b FROM no_rows", "--header", "A:900"}));
  Result r = t.Wait();
  // No rows has a status of its own, apart from the 1 of a cancelled pick, so that a calling
  // script can tell the two apart.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  ExpectRestored(t, "[X]");
}

TEST(Results, JsonArrayWithEscapesNullAndWideText) {
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT a, b FROM odd ORDER BY rowid", "--header", "A:2400",
                  "--header", "B:2400", "--json"}));
  std::string screen = See(t, "日本");
  EXPECT_NE(screen.find("Grüße 日本"), std::string::npos) << screen;
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  // Without the C++ escapes this is ["say \"hi\"","back\\slash\ttab"]. The tab is written as a
  // backslash and a t, since JSON allows no raw control characters inside a string.
  EXPECT_EQ(r.out, "[\"say \\\"hi\\\"\",\"back\\\\slash\\ttab\"]\n");

  // A pick ends pik, so the second row needs a new process and a terminal of its own.
  Terminal t2(Pik({"--db", DbPath(), "--sql", "SELECT a, b FROM odd ORDER BY rowid", "--header", "A:2400",
                   "--header", "B:2400", "--json"}));
  Shown(t2, "日本");
  t2.Keys({"Down", "Enter"});
  EXPECT_EQ(t2.Wait().out, "[\"Grüße 日本\",\"\"]\n");
}

// A right-to-left override or an isolate in a title, a column's name or a
// value would turn the text after it around on the screen, or hide a
// difference: each shows as '?', in its own cell, and none reaches the
// terminal.
TEST(Results, BidiControlsInTitlesHeadersAndCellsShowAsQuestionMarks) {
  Terminal t(
      Pik({"--db", DbPath(), "--title", "Ti\u202Etle", "--sql",
           "SELECT 'ab' || char(0x2066) || 'cd' || char(0x200B) AS \"na\u202Eme\" FROM fruit WHERE code = 'A1'"}));
  const std::string screen = See(t, "ab?cd?");
  EXPECT_NE(screen.find("Ti?tle"), std::string::npos) << screen;
  EXPECT_NE(screen.find("na?me"), std::string::npos) << screen;
  for (const char* raw : {"\u202E", "\u2066", "\u200B"}) EXPECT_EQ(screen.find(raw), std::string::npos) << screen;
  t.Keys({"Escape"});
  EXPECT_EQ(t.Wait().status, 1);
}

TEST(Results, HiddenColumnsAreStillPrinted) {
  // Name has width 0 and the query's third column has no header: neither
  // shows, both are printed.
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT code, name, grp FROM fruit ORDER BY code", "--header",
                  "Code:900", "--header", "Name:0"}));
  // The wait is for a code, because the names are what must not show. Clementine is the name in
  // the same row, so once C4 is drawn its absence means something.
  std::string screen = See(t, "C4");
  EXPECT_EQ(screen.find("Clementine"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("GRP"), std::string::npos) << screen;
  t.Keys({"End", "Enter"});
  EXPECT_EQ(t.Wait().out, "D5\tDate\tstone\n");
}

// -------------------------------------------------------- message boxes

TEST(Messages, FailureWhileFillingHasTheCriticalMark) {
  // More records than the list can count, with --strict: the filling stops
  // with its critical message, and the dialog comes up without rows.
  Terminal t(Pik(
      {"--db", DbPath(), "--sql", kOverflowingQuery, "--strict", "--title", "Pick a fruit", "--header", "N:900"}));
  std::string screen = See(t, "6Overflow");
  EXPECT_NE(screen.find("(X)"), std::string::npos) << screen;
  // Closes the message box. The dialog comes after it, so the title is waited for before Escape is
  // sent; sent earlier, Escape could go to the box instead.
  t.Keys({"Enter"});
  screen = See(t, "Pick a fruit");
  EXPECT_EQ(screen.find("Apple"), std::string::npos) << screen;
  t.Keys({"Escape"});
  // The dialog has no row to pick, so the test leaves it by cancelling, which gives 1 even after
  // the failed filling.
  EXPECT_EQ(t.Wait().status, 1);
}

TEST(Defaults, WithoutHeadersEveryFieldIsAColumnTitledWithItsNameAndFittedToItsRows) {
  // A field of 200 characters: the columns all fit the terminal, the long
  // one cut (with its ellipsis); the others as wide as their widest text and
  // a blank ("  Banana split  " keeps its blanks in the list).
  Terminal t(
      Pik({"--db", DbPath(), "--sql",
           "SELECT code, name AS \"Full name\", printf('%.200c', 'x') AS long, grp FROM fruit ORDER BY code"}),
      80, 24);
  std::string screen = See(t, "Clementine");
  // Without any --header the control's own complaint about missing column headers must not come
  // up: the names of the query's fields serve as titles.
  EXPECT_EQ(screen.find("Atleast one Column Header"), std::string::npos) << screen;
  const Cell code = Find(screen, "code"), name = Find(screen, "Full name"), longest = Find(screen, "long"),
             grp = Find(screen, "grp");
  ASSERT_GE(code.y, 0) << screen;
  for (const Cell& c : {name, longest, grp}) EXPECT_EQ(c.y, code.y) << screen;
  // The title is wider than the codes here: "code" has 4 cells against the 2 of "A1", and with the
  // blank the next column starts 5 cells further on.
  EXPECT_EQ(name.x - code.x, 5) << screen;      // "code" and a blank
  // Here a row is the widest: 2 blanks, the 12 characters of "Banana split" and 2 more blanks make
  // 16, and the separating blank makes 17.
  EXPECT_EQ(longest.x - name.x, 17) << screen;  // "  Banana split  " and a blank
  EXPECT_LT(grp.x + 6, 80) << screen;           // "citrus" still in view
  EXPECT_NE(Row(screen, Find(screen, "A1").y).find("…"), std::string::npos) << screen;
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  // The first 16 characters are the code, a tab, the 12 characters of the trimmed name and a tab.
  // The long field that follows is left out of the comparison.
  EXPECT_EQ(r.out.substr(0, 16), "B2\tBanana split\t") << r.out;
}

TEST(Defaults, WithoutASizeTheDialogFillsTheTerminal) {
  // Two sizes show that the dialog follows the terminal and has no fixed default that happens to
  // match one of them.
  for (const auto& [cols, rows] : {std::pair{80, 24}, std::pair{200, 60}}) {
    Terminal t(Fruit(), cols, rows);
    std::string screen = See(t, "Clementine");
    EXPECT_EQ(Find(screen, "┌").x, 0) << screen;
    EXPECT_EQ(Find(screen, "┌").y, 0) << screen;
    // "[X]" takes three cells and the frame's corner one, so it starts 4 cells before the right
    // edge: at 76 of 80 columns and at 196 of 200.
    EXPECT_EQ(Find(screen, "[X]").x, cols - 4) << screen;
    EXPECT_EQ(Find(screen, "┘").y, rows - 1) << screen;
    t.Keys({"Escape"});
    EXPECT_EQ(t.Wait().status, 1);
  }
  // A size of the user's keeps the control's clamps: 60 cells wide.
  Terminal t(Fruit({"--width", "60c"}), 120, 40);
  std::string screen = See(t, "Clementine");
  // Adding 4 to the x of "[X]" gives the cell after the frame's right corner, and taking away the
  // left corner's x leaves the width. The terminal has 120 columns, so it is not what limits the
  // dialog to 60.
  EXPECT_EQ(Find(screen, "[X]").x + 4 - Find(screen, "┌").x, 60) << screen;
}

// ------------------------------------------------------------- the screen

TEST(Screen, HeaderWiderThanTheTerminalIsCutAndTheButtonsStayInView) {
  // A cell is 120 twips wide, so the Name column asks for 20000 / 120 = 166 cells. That is more
  // than the terminal has and pushes the Code column out of view on the right.
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT name, code FROM fruit ORDER BY code", "--header",
                  "Name:20000", "--header", "Code:900", "--width", "10000", "--height", "8000"}));
  std::string screen = See(t, "Clementine");
  // 10000 x 8000 twips is 83 x 33 cells, cut to the 80 x 24 terminal.
  EXPECT_EQ(Find(screen, "[X]").x, 76) << screen;
  // The buttons moved in together, the gap between them kept.
  EXPECT_NE(screen.find("[  Ok  ] [Cancel]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Code"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("C3"), std::string::npos) << screen;
  t.Keys({"Down", "Down", "Enter"});
  Result r = t.Wait();
  // The fields are printed in the query's order, name first, and the code is there although its
  // column never fitted on the screen.
  EXPECT_EQ(r.out, "Cherry\tC3\n");
  ExpectRestored(t, "Clementine");
}

TEST(Screen, ResizedTerminalRedrawsTheDialog) {
  Terminal t(Fruit());
  std::string screen = See(t, "Clementine");
  // Remembered so that the loop below can tell the new drawing from the old one.
  const int okRowBefore = Find(screen, "Ok").y;
  // Narrower and lower than the 41 x 20 cells of the dialog.
  t.Resize(36, 14);
  // "Cancel" is on the old drawing too, so waiting for it alone could return before pik has
  // reacted. The loop reads the screen until Ok has left its old line. It is bounded, so if
  // nothing changes the checks below fail instead of the test hanging.
  for (int i = 0; i < 500 && Find(screen, "Ok").y == okRowBefore; ++i) screen = t.Screen();
  screen = See(t, "Cancel");
  // The frame is cut to the terminal; the buttons moved into view.
  EXPECT_EQ(Find(screen, "[X]").x, 32) << screen;
  // The last line of 14 is 13, and the buttons stand on the line just above the frame's bottom.
  EXPECT_EQ(Find(screen, "└").y, 13) << screen;
  EXPECT_EQ(Find(screen, "Cancel").y, 12) << screen;
  // "Cancel]" is 7 cells long, so the cell after it is column 35, the last of the 36, where the
  // frame's right side runs.
  EXPECT_EQ(Find(screen, "Cancel]").x + 7, 35) << screen;
  // Both moved: at 5000 twips they stand side by side.
  EXPECT_NE(screen.find("[  Ok  ][Cancel]"), std::string::npos) << screen;
  t.Resize(80, 24);
  See(t, "Date");
  // End and Enter show that the keyboard and the selection still work after two changes of size.
  t.Keys({"End", "Enter"});
  EXPECT_EQ(t.Wait().out, "D5\tDate\tstone\t4\n");
}

TEST(Screen, ButtonsShowTheirAccessKeysAndTheFocus) {
  Terminal t(Fruit());
  Shown(t, "Clementine");
  // The letter after "&" is underlined (SGR 4); the list has the focus, so
  // its selected row is in reverse video and no button is.
  std::string styled = t.Styled();
  // The escape right after the letter means that the underline ends there, so one letter is marked
  // and not the whole caption. The search starts at "4m" so that other attributes may stand before
  // it in the same sequence.
  EXPECT_NE(styled.find("4mO\x1b"), std::string::npos) << styled;
  EXPECT_NE(styled.find("4mC\x1b"), std::string::npos) << styled;
  EXPECT_NE(styled.find("\x1b[7mA1"), std::string::npos) << styled;
  EXPECT_EQ(styled.find("[7m[Cancel]"), std::string::npos) << styled;
  // Shift+Tab moves the focus from the list back to Cancel. The highlight goes with it: a button's
  // bracket turns to reverse video and the selected row loses its own.
  t.Keys({"BTab"});
  styled = See(t, "7m[", true);
  EXPECT_EQ(styled.find("\x1b[7mA1"), std::string::npos) << styled;
  t.Keys({"Escape"});
  EXPECT_EQ(t.Wait().status, 1);
}

struct SignalCase {
  const char* name;
  int signal;  // 0: Ctrl+C typed on the terminal
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signals : public ::testing::TestWithParam<SignalCase> {};

// Covers both ways in: Ctrl+C as a key typed on the terminal, and a signal sent straight to pik's
// process. Both must end with the terminal restored, nothing printed and a status a shell can
// read.
TEST_P(Signals, RestoreTheTerminalAndEndPikWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  Terminal t(Fruit());
  Shown(t, "Clementine");
  if (c.signal == 0) {
    t.Keys({"C-c"});
  } else {
    const pid_t pid = PikPid(t);
    // Must stop the test: kill with a pid of 0 would signal the test's own process group, and with
    // -1 every process it is allowed to signal.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
  }
  Result r = t.Wait();
  // SIGINT is 2 and gives 130, typed or sent; SIGTERM is 15 and gives 143. Wait reports the status
  // of a normal exit, so pik has to catch the signal and exit by itself.
  EXPECT_EQ(r.status, 128 + (c.signal == 0 ? SIGINT : c.signal)) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectRestored(t, "Pick a fruit");
}

// The default action of each of these signals ends a process at once, which would leave the
// terminal in the dialog's modes. That is why the less usual ones are listed along with Ctrl+C.
INSTANTIATE_TEST_SUITE_P(Pik, Signals,
                         ::testing::Values(SignalCase{"CtrlC", 0}, SignalCase{"Int", SIGINT},
                                           SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP},
                                           SignalCase{"Quit", SIGQUIT}, SignalCase{"Pipe", SIGPIPE},
                                           SignalCase{"Alarm", SIGALRM}, SignalCase{"User1", SIGUSR1},
                                           SignalCase{"User2", SIGUSR2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C is a normal exit with 130, not a death by the signal: a shell
// that runs pik goes on with its fallback instead of being interrupted too.
TEST(Signals, CtrlCLetsTheCallingScriptGoOn) {
  const std::vector<std::string> fruit = Fruit();
  std::string command;
  // Puts each argument in single quotes for bash, so spaces and characters such as $ survive. This
  // holds as long as no argument contains a single quote.
  for (const std::string& a : fruit) command += "'" + a + "' ";
  // Standard output is captured by $(...), so the dialog has to reach the terminal by another way.
  // The echo runs when pik fails, and $? is then pik's status.
  Terminal t({"bash", "-c", "x=$(" + command + ") || echo \"fallback $?\""});
  Shown(t, "Clementine");
  t.Keys({"C-c"});
  Result r = t.Wait();
  // This is the status of bash, whose last command was the successful echo.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "fallback 130\n");
  ExpectRestored(t, "Pick a fruit");
}

TEST(Screen, SuspendGivesTheTerminalBackUntilResumed) {
  // The last argument runs pik under a shell that notices the suspension, prints PIK-STOPPED and
  // waits for Enter before it resumes pik.
  Terminal t(Fruit(), 80, 24, true);
  Shown(t, "Clementine");
  t.Keys({"C-z"});
  See(t, "PIK-STOPPED");
  // Stopped: the normal screen, no mouse reports, the cursor shown, and
  // the line discipline back for the shell's read.
  EXPECT_EQ(t.Format("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  EXPECT_EQ(t.Screen().find("Clementine"), std::string::npos);
  // Read by the waiting shell and not by pik: the dialog comes back with its first row still
  // selected, and the Down further on then reaches Banana split.
  t.Keys({"Enter"});
  See(t, "Clementine");
  EXPECT_EQ(t.Format("#{alternate_on} #{mouse_any_flag}"), "1 1");
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "B2\tBanana split\t\t2.25\n");
  // Checks for the close box and not for the title, since the shell's line about the stopped job
  // may name the title on its command line.
  ExpectRestored(t, "[X]");
}

TEST(Screen, TinyTerminalKeepsWorking) {
  Terminal t(Fruit());
  Shown(t, "Clementine");
  // One Down at each of the four sizes moves the selection from the first row to the fifth, even
  // where the terminal has no room for a list. A lost key would make the final Enter pick an
  // earlier row than Date.
  for (auto [cols, rows] : {std::pair{12, 4}, {3, 2}, {1, 1}, {20, 3}}) {
    t.Resize(cols, rows);
    t.Keys({"Down"});
  }
  t.Resize(80, 24);
  std::string screen = See(t, "Clementine");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "D5\tDate\tstone\t4\n");
}

// --------------------------------------------------- usage and setup errors

struct ErrorCase {
  const char* name;
  // "DB" as a whole argument stands for the path of the test database and is replaced when the
  // test runs.
  std::vector<std::string> args;
  // A part of the message that must be on standard error, not the whole line.
  const char* says;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SetupError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SetupError, ExitsWithTwoAndOneLine) {
  const ErrorCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // The path is filled in here and not in the table, because DbPath makes the database on first
  // use and building the list of cases should not set that off.
  for (std::string& a : args)
    if (a == "DB") a = DbPath();
  Result r = RunDetached(Pik(args));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Must stop the test when nothing was written: size() - 1 below would wrap around on an empty
  // string.
  ASSERT_FALSE(r.err.empty());
  // The first new line being the last character proves that there is exactly one line and that it
  // is complete.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // rfind with position 0 can match at the very start only, so this checks the prefix.
  EXPECT_EQ(r.err.rfind("pik: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

// Most cases give "x" as the query, which is not valid SQL, so the expected message has to come
// from the check of the options, before any query runs. NoTerminal has valid options and a valid
// query, which takes it as far as opening the terminal.
INSTANTIATE_TEST_SUITE_P(
    Pik, SetupError,
    ::testing::Values(
        ErrorCase{"NoArguments", {}, "--db FILE is missing"},
        ErrorCase{"NoQuery", {"--db", "DB"}, "--sql QUERY is missing"},
        ErrorCase{"UnknownOption", {"--db", "DB", "--sql", "x", "--colour"}, "unknown option --colour"},
        ErrorCase{"StrayArgument", {"--db", "DB", "--sql", "x", "extra"}, "unexpected argument extra"},
        ErrorCase{"MissingValue", {"--db", "DB", "--sql"}, "--sql needs a value"},
        ErrorCase{"HeightNotANumber", {"--db", "DB", "--sql", "x", "--height", "tall"}, "not a number"},
        ErrorCase{"WidthTooLarge", {"--db", "DB", "--sql", "x", "--width", "40000"}, "too large"},
        ErrorCase{"HeaderWithoutWidth", {"--db", "DB", "--sql", "x", "--header", "Name"}, "no :WIDTH"},
        ErrorCase{"HeaderBadWidth", {"--db", "DB", "--sql", "x", "--header", "a:b:wide"}, "not a number"},
        ErrorCase{"DemoWithQuery", {"--demo", "--sql", "x"}, "--demo brings its own data"},
        // Run without a controlling terminal, pik has no screen.
        ErrorCase{"NoTerminal", {"--db", "DB", "--sql", "SELECT 1", "--header", "A:900"}, "/dev/tty"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name with the parameterised suite, because GoogleTest registers that
// one as Pik/SetupError.
TEST(SetupError, UnknownTerminalType) {
  std::vector<std::string> args = Fruit();
  // env changes TERM for pik alone, so the shell and tmux around it keep a terminal type that
  // works.
  args.insert(args.begin(), {"env", "TERM=no-such-terminal"});
  Terminal t(args);
  Result r = t.Wait();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "pik: unknown terminal type no-such-terminal\n");
  ExpectRestored(t, "[X]");
}

TEST(SetupError, MissingDatabaseIsNeverCreated) {
  // In the folder of the test database, which exists, so the file itself is all that is missing.
  // SQLite's plain open would create it there without an error.
  const std::string path = std::filesystem::path(DbPath()).parent_path() / "absent.db";
  Result r = RunDetached(Pik({"--db", path, "--sql", "SELECT 1"}));
  // Run without a terminal, yet the message is about the database: pik opens the database before
  // it needs a screen.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot open the database"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Options, HeaderSplitsAtTheLastColonAndSizesAreClamped) {
  // "Time: start:1800" is the header "Time: start", 1800 twips wide; a
  // width of 100 is raised to 7000 twips, 58 cells.
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT code FROM fruit ORDER BY code", "--header",
                  "Time: start:1800", "--width", "100", "--height", "100", "--title", "T"}));
  std::string screen = See(t, "Time: start");
  const Cell corner = Find(screen, "┌"), close = Find(screen, "[X]");
  // A cell is 120 twips wide, so 7000 / 120 gives 58 whole cells, measured from the left corner to
  // just past the right one.
  EXPECT_EQ(close.x + 4 - corner.x, 58) << screen;
  t.Keys({"Enter"});
  EXPECT_EQ(t.Wait().out, "A1\n");
}

TEST(Options, HelpDocumentsEveryOptionAndStatus) {
  Result r = RunDetached(Pik({"--help"}));
  EXPECT_EQ(r.status, 0);
  // The status lines are compared with their spacing, so a change to the layout of the help text
  // needs a change here too.
  for (const char* word : {"--db",
                           "--tsv",
                           "--csv",
                           "--no-header-line",
                           "--sql",
                           "--param",
                           "--title",
                           "--height",
                           "--width",
                           "--header",
                           "--limit",
                           "--strict",
                           "--select-1",
                           "--raw",
                           "--json",
                           "--print",
                           "--demo",
                           "--help",
                           "--version",
                           "0    a row was chosen",
                           "1    cancelled",
                           "2    a usage error, a database error",
                           "3    the query returned no rows",
                           "130  interrupted"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Demo, PicksFromTheSampleDatabase) {
  Terminal t(Pik({"--demo"}));
  std::string screen = See(t, "Pick a product");
  EXPECT_NE(screen.find("Anvil"), std::string::npos) << screen;
  // Two steps down from the first row select the third one, P0030.
  t.Keys({"Down", "Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "P0030\tClamp\tFasteners\t65.74\n");
}

}  // namespace
}  // namespace pik_term
