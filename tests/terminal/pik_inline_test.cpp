// pik --inline in a real terminal (tmux): the dialog in a few lines below
// the cursor, the lines above it and the scrollback left as they were, the
// region cleared when pik ends, and the shell's next output where pik
// started.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_term {
namespace {

constexpr int kColumns = 80, kRows = 24;
// What pik makes of --inline=1: the fewest rows that show a row of the list.
constexpr int kLeastRegionRows = 4;
constexpr char kTopLeft[] = "\u250c";
constexpr char kBottomLeft[] = "\u2514";

// `earlier` lines printed on the terminal ("earlier 1", ...) and then
// `prompt` without a new line, then pik on the fruit with `more`
// arguments.
std::vector<std::string> AfterLines(int earlier, const std::vector<std::string>& more,
                                    const std::string& prompt = "") {
  std::vector<std::string> argv = {"sh", "-c",
                                   "i=1; while [ $i -le " + std::to_string(earlier) +
                                       " ]; do echo \"earlier $i\" > /dev/tty; i=$((i + 1)); done; printf '" +
                                       prompt + "' > /dev/tty; exec \"$0\" \"$@\""};
  std::vector<std::string> fruit = Fruit(more);
  argv.insert(argv.end(), fruit.begin(), fruit.end());
  return argv;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Row 0 is the script's "PIK-BEFORE"; the earlier lines follow it.
void ExpectEarlierLines(const std::string& screen, int earlier) {
  for (int i = 1; i <= earlier; ++i) EXPECT_EQ(Row(screen, i), "earlier " + std::to_string(i)) << screen;
}

struct InlineCase {
  const char* name;
  std::string option;
  int regionRows;
  std::vector<std::string> keys;
  int status;
  std::string out;
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.name; }

class Inline : public ::testing::TestWithParam<InlineCase> {};

TEST_P(Inline, DrawsBelowTheCursorAndLeavesTheLinesAbove) {
  const InlineCase& c = GetParam();
  constexpr int kEarlier = 3;
  Terminal t(AfterLines(kEarlier, {c.option}), kColumns, kRows);
  const std::string screen = See(t, "Apple");
  // The frame from the line pik started on, as many rows as asked; no
  // alternate screen.
  EXPECT_EQ(Find(screen, kTopLeft).y, kEarlier + 1) << screen;
  EXPECT_EQ(Find(screen, kBottomLeft).y, kEarlier + c.regionRows) << screen;
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  ExpectEarlierLines(screen, kEarlier);
  t.Keys(c.keys);
  Result r = t.Wait();
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  // The region is cleared, and what comes next lands where pik started.
  const std::string after = See(t, "PIK-AFTER");
  ExpectEarlierLines(after, kEarlier);
  EXPECT_EQ(Row(after, kEarlier + 1), "PIK-AFTER") << after;
  ExpectRestored(t, "Pick a fruit");
  EXPECT_EQ(after.find(kTopLeft), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Picks, Inline,
    ::testing::Values(
        InlineCase{"ArrowsThenEnter", "--inline=8", 8, {"Down", "Down", "Enter"}, 0, "C3\tCherry\tstone\t3\n"},
        InlineCase{
            "DefaultRowsTypingFilters", "--inline", 12, {"c", "4", "Enter"}, 0, "C4\tClementine\tcitrus\t1.2\n"},
        InlineCase{"PageAndEndKeys", "--inline=6", 6, {"NPage", "End", "Enter"}, 0, "D5\tDate\tstone\t4\n"},
        InlineCase{"EscCancels", "--inline=8", 8, {"Escape"}, 1, ""},
        InlineCase{"CtrlCIsAnInterrupt", "--inline=8", 8, {"C-c"}, 130, ""},
        InlineCase{"ShiftTabReachesCancel", "--inline=8", 8, {"BTab", "Enter"}, 1, ""},
        InlineCase{"AltKeysPressButtons", "--inline=8", 8, {"Down", "M-o"}, 0, "B2\tBanana split\t\t2.25\n"},
        // Fewer rows than a list needs to show one are raised to that.
        InlineCase{"TinyRowsStillShowARow",
                   "--inline=1",
                   kLeastRegionRows,
                   {"Down", "Enter"},
                   0,
                   "B2\tBanana split\t\t2.25\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BottomCase {
  const char* name;
  int earlier;
  std::string option;
  int regionRows;
};

void PrintTo(const BottomCase& c, std::ostream* os) { *os << c.name; }

class InlineAtTheBottom : public ::testing::TestWithParam<BottomCase> {};

TEST_P(InlineAtTheBottom, ScrollsTheLinesAboveIntoTheScrollbackWithoutLosingThem) {
  const BottomCase& c = GetParam();
  Terminal t(AfterLines(c.earlier, {c.option}), kColumns, kRows);
  const std::string screen = See(t, "Apple");
  EXPECT_EQ(Find(screen, kTopLeft).y, kRows - c.regionRows) << screen;
  EXPECT_EQ(Find(screen, kBottomLeft).y, kRows - 1) << screen;
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "B2\tBanana split\t\t2.25\n");
  See(t, "PIK-AFTER");
  // Every line once and in order, the shell's next line right after them,
  // nothing of the dialog in between.
  const std::vector<std::string> history = Lines(t.History());
  std::vector<std::string> wanted = {"PIK-BEFORE"};
  for (int i = 1; i <= c.earlier; ++i) wanted.push_back("earlier " + std::to_string(i));
  wanted.emplace_back("PIK-AFTER");
  ASSERT_GE(history.size(), wanted.size()) << t.History();
  EXPECT_EQ(std::vector<std::string>(history.begin(), history.begin() + static_cast<long>(wanted.size())), wanted)
      << t.History();
  EXPECT_EQ(t.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{mouse_any_flag}"),
            "0 1 0 0 0");
  EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
}

INSTANTIATE_TEST_SUITE_P(Scrolls, InlineAtTheBottom,
                         // Thirty lines in a 24-row terminal: the cursor is on the last row.
                         ::testing::Values(BottomCase{"CursorOnTheLastRow", 30, "--inline=10", 10},
                                           // More rows than the terminal has are cut to it.
                                           BottomCase{"RowsCutToTheTerminal", 3, "--inline=500", kRows}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
  const char* name;
  int earlier;
  std::string prompt;  // printed right before pik, without a new line
  int regionRows;
  int top;  // the screen row of the region's first line
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class InlinePlace : public ::testing::TestWithParam<PlaceCase> {};

// Text left of the cursor keeps its line, above the region; the mouse hits
// the region's rows where they are on the screen, scrolled there or not;
// the shell's next line comes where the region was.
TEST_P(InlinePlace, KeepsTextLeftOfTheCursorAndTakesClicksOnItsRows) {
  const PlaceCase& c = GetParam();
  Terminal t(AfterLines(c.earlier, {"--inline=" + std::to_string(c.regionRows)}, c.prompt), kColumns, kRows);
  const std::string screen = See(t, "Cherry");
  EXPECT_EQ(Find(screen, kTopLeft).y, c.top) << screen;
  EXPECT_EQ(Find(screen, kBottomLeft).y, c.top + c.regionRows - 1) << screen;
  if (!c.prompt.empty()) {
    EXPECT_EQ(Row(screen, c.top - 1), TrimmedRight(c.prompt)) << screen;
  }
  EXPECT_EQ(t.Format("#{mouse_any_flag}"), "1");
  const Cell cherry = Find(screen, "Cherry");
  ASSERT_GE(cherry.x, 0) << screen;
  // A double click on the line above the region is on none of its rows,
  // then one on a row picks it.
  t.Click(cherry.x, c.top - 1, 2);
  t.Click(cherry.x, cherry.y, 2);
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "C3\tCherry\tstone\t3\n");
  const std::string after = See(t, "PIK-AFTER");
  EXPECT_EQ(Row(after, c.top), "PIK-AFTER") << after;
  if (!c.prompt.empty()) {
    EXPECT_EQ(Row(after, c.top - 1), TrimmedRight(c.prompt)) << after;
  }
  EXPECT_EQ(after.find("Pick a fruit"), std::string::npos) << after;
  EXPECT_EQ(t.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{mouse_any_flag}"),
            "0 1 0 0 0");
  EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
}

INSTANTIATE_TEST_SUITE_P(Places, InlinePlace,
                         ::testing::Values(PlaceCase{"AtTheCursorsLine", 3, "", 8, 4},
                                           PlaceCase{"BelowTextLeftOfTheCursor", 3, "x: ", 8, 5},
                                           // Thirty lines in a 24-row terminal: the region scrolls the screen.
                                           PlaceCase{"ScrolledAtTheBottom", 30, "", 10, kRows - 10},
                                           PlaceCase{"BelowTextOnTheLastRow", 30, "x: ", 10, kRows - 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed before pik asks where the cursor is come ahead of the
// terminal's answer: none of them is lost. The shell waits, with the keys
// unechoed, until they are typed.
TEST(InlineScreen, KeysTypedAheadOfTheCursorsPositionAreKept) {
  const std::string go = DbDir() + "/typed-ahead";
  std::vector<std::string> argv = {"sh", "-c",
                                   "stty -echo; echo READY > /dev/tty; while [ ! -e '" + go +
                                       "' ]; do sleep 0.02; done; \"$0\" \"$@\"; rc=$?; stty echo; exit $rc"};
  const std::vector<std::string> fruit = Fruit({"--inline=8"});
  argv.insert(argv.end(), fruit.begin(), fruit.end());
  Terminal t(argv, kColumns, kRows);
  See(t, "READY");
  t.Keys({"Down", "Down", "Enter"});
  std::ofstream(go).close();
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "C3\tCherry\tstone\t3\n");
  ExpectRestored(t, "Pick a fruit");
}

TEST(InlineScreen, MessageBoxStaysInTheRegion) {
  constexpr int kEarlier = 3, kRegion = 6;
  Terminal t(AfterLines(kEarlier, {"--inline=" + std::to_string(kRegion)}), kColumns, kRows);
  See(t, "Apple");
  // OK with the filter matching nothing: the control's own message.
  t.Keys({"z", "z", "z", "Tab", "Enter"});
  const std::string screen = See(t, "[ OK ]");
  const Cell box = Find(screen, kTopLeft);
  EXPECT_GT(box.y, kEarlier) << screen;
  EXPECT_LE(Find(screen, "[ OK ]").y, kEarlier + kRegion) << screen;
  EXPECT_NE(screen.find("Object Variable not set."), std::string::npos) << screen;
  ExpectEarlierLines(screen, kEarlier);
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  ExpectRestored(t, "[ OK ]");
}

TEST(InlineScreen, SuspendClearsTheRegionAndResumeDrawsItAgain) {
  constexpr int kEarlier = 2;
  Terminal t(AfterLines(kEarlier, {"--inline=8"}), kColumns, kRows, true);
  See(t, "Apple");
  EXPECT_EQ(t.Format("#{mouse_any_flag}"), "1");
  t.Keys({"C-z"});
  std::string screen = See(t, "PIK-STOPPED");
  EXPECT_EQ(screen.find("Apple"), std::string::npos) << screen;
  EXPECT_EQ(t.Format("#{cursor_flag} #{mouse_any_flag}"), "1 0");
  t.Keys({"Enter"});
  screen = See(t, "Apple");
  EXPECT_EQ(t.Format("#{mouse_any_flag}"), "1");
  // Below the shell's lines of the suspension.
  EXPECT_GT(Find(screen, kTopLeft).y, Find(screen, "PIK-STOPPED").y) << screen;
  ExpectEarlierLines(screen, kEarlier);
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "B2\tBanana split\t\t2.25\n");
  // The shell's job line names the title: the first row is what must be gone.
  ExpectRestored(t, "Apple");
}

TEST(InlineScreen, SignalsClearTheRegionAndEndWith128PlusTheSignal) {
  constexpr int kEarlier = 3;
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signal);
    Terminal t(AfterLines(kEarlier, {"--inline=8"}), kColumns, kRows);
    See(t, "Apple");
    const pid_t pid = PikPid(t);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signal), 0);
    Result r = t.Wait();
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    const std::string after = See(t, "PIK-AFTER");
    EXPECT_EQ(Row(after, kEarlier + 1), "PIK-AFTER") << after;
    ExpectRestored(t, "Pick a fruit");
  }
}

TEST(InlineScreen, AShorterTerminalGetsTheRegionAnew) {
  constexpr int kEarlier = 3, kShort = 8;
  Terminal t(AfterLines(kEarlier, {"--inline=10"}), kColumns, kRows);
  See(t, "Apple");
  t.Resize(kColumns, kShort);
  const std::string screen = See(t, "Apple");
  // The whole terminal now, and one frame only.
  EXPECT_EQ(Find(screen, kTopLeft).y, 0) << screen;
  EXPECT_EQ(Find(screen, kBottomLeft).y, kShort - 1) << screen;
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "B2\tBanana split\t\t2.25\n");
  See(t, "PIK-AFTER");
  std::vector<std::string> wanted = {"PIK-BEFORE", "earlier 1", "earlier 2", "earlier 3", "PIK-AFTER"};
  const std::vector<std::string> history = Lines(t.History());
  ASSERT_GE(history.size(), wanted.size()) << t.History();
  EXPECT_EQ(std::vector<std::string>(history.begin(), history.begin() + static_cast<long>(wanted.size())), wanted)
      << t.History();
}

// A terminal that re-wraps its lines when it gets narrower (tmux does) may
// leave pieces of the wider frame above the new one; the new one fits.
TEST(InlineScreen, ANarrowerTerminalGetsTheRegionAnew) {
  constexpr int kNarrow = 50, kCloseBoxAndCorner = 4;
  Terminal t(AfterLines(3, {"--inline=8"}), kColumns, kRows);
  See(t, "Apple");
  t.Resize(kNarrow, kRows);
  const std::string screen = See(t, "[X]\u2510");
  EXPECT_EQ(Find(screen, "[X]\u2510").x, kNarrow - kCloseBoxAndCorner) << screen;
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "B2\tBanana split\t\t2.25\n");
  EXPECT_EQ(t.Format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
}

}  // namespace
}  // namespace pik_term
