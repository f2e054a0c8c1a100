// pik's data in a real terminal: rows from a pipe or a file (--tsv, --csv)
// while the dialog reads the keys from the terminal, bound parameters, the
// cut at 32,767 rows, and what is printed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/common/escaped_reader.h"
#include "tests/terminal/pik_fixture.h"

namespace pik_term {
namespace {

// /proc/PID/stat: "pid (comm) state ppid ...".
struct ProcStat {
  std::string comm;
  char state = '?';
  long ppid = 0;
};

std::optional<ProcStat> ReadStat(const std::filesystem::path& dir) {
  std::ifstream in(dir / "stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) return std::nullopt;
  ProcStat st;
  st.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  rest >> st.state >> st.ppid;
  return st;
}

// Whether a process called `name` runs in the pane (below its first
// process) and sleeps in the kernel: a program waiting for its input.
bool BlockedInPane(const Terminal& t, const std::string& name) {
  const long root = std::stol(t.Format("#{pane_pid}"));
  std::map<long, ProcStat> procs;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto st = ReadStat(e.path())) procs.emplace(std::stol(pid), *st);
  }
  for (const auto& [pid, st] : procs) {
    if (st.comm != name || st.state != 'S') continue;
    for (long up = st.ppid; up > 1;) {
      if (up == root) return true;
      auto it = procs.find(up);
      if (it == procs.end()) break;
      up = it->second.ppid;
    }
  }
  return false;
}

bool WaitUntilBlocked(const Terminal& t, const std::string& name) {
  constexpr auto kPatience = std::chrono::seconds(20);
  constexpr auto kPoll = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (BlockedInPane(t, name)) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// ------------------------------------------------------ rows from a pipe

TEST(Input, TsvFromAPipeTakesQuotesAsTheyAre) {
  // Tab-separated files have no quoting: a quote is a character and a tab
  // always separates, so the third line has three fields.
  Terminal t(
      PikInShell("printf 'name\\tnote\\nplain\\tsimple\\n\"tab\\there\"\\tx\\n' |"
                 " \"$0\" --tsv - --title Input"));
  const std::string screen = See(t, "plain");
  EXPECT_NE(screen.find("name"), std::string::npos) << screen;  // the header line titles the columns
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\"tab\there\"\tx\n");
}

TEST(Input, LinesArePrintedExactlyAsTheyWereRead) {
  // Blanks, tabs, a CR and bytes that are not UTF-8 come back as they were.
  Terminal t(PikInShell("printf '  two  blanks \\n\\377 raw\\there\\r\\n' | \"$0\" --lines -"));
  See(t, "blanks");
  t.Keys({"Down", "Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\377 raw\there\r\n");
}

TEST(Input, CsvFromAPipeWithAQueryOnTheTable) {
  Terminal t(
      PikInShell("printf 'n,city\\r\\n3,Oslo\\r\\n1,\"Rome, Italy\"\\r\\n2,Bern\\r\\n' |"
                 " \"$0\" --csv - --sql 'select city, n from input order by cast(n as integer)'"));
  See(t, "Oslo");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Rome, Italy\t1\n");
}

TEST(Input, RaggedRowsWithoutAHeaderLine) {
  // Columns c1..c3 from the longest row; a missing field is null.
  Terminal t(
      PikInShell("printf 'a\\nb,x,y\\nc,z\\n' | \"$0\" --csv - --no-header-line"
                 " --sql 'select c1, c2, c3 is null from input where c1 = :k' --param k=c --select-1"));
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "c\tz\t1\n");
}

TEST(Input, EmptyInputHasNoRows) {
  for (const char* format : {"--tsv", "--csv"}) {
    Terminal t(PikInShell(std::string("printf '' | \"$0\" ") + format + " -"));
    EXPECT_TRUE(EndedWithoutDialog(t));
    EXPECT_EQ(t.Wait().status, 3) << format;
  }
}

TEST(Input, CtrlCWhileWaitingForRowsEndsWith130) {
  // The shell lives on (a trap of its own) and passes on pik's status; pik,
  // waiting for rows that never come, is ended by the signal.
  Terminal t(PikInShell("trap 'true' INT; sleep 30 | \"$0\" --tsv -"));
  // Before pik runs, the signal would end only the sleep and pik would
  // read an empty input: wait until it is blocked on reading.
  ASSERT_TRUE(WaitUntilBlocked(t, "pik")) << t.Screen();
  t.Keys({"C-c"});
  EXPECT_TRUE(EndedWithoutDialog(t));
  EXPECT_EQ(t.Wait().status, 130);
}

TEST(Input, CsvFromAFile) {
  const std::string file = DbDir() + "/towns.csv";
  std::ofstream(file) << "name,zip\nBern,3000\nBasel,4000\n";
  Terminal t(Pik({"--csv", file, "--title", "Towns"}));
  See(t, "Basel");
  t.Keys({"Down", "Enter"});
  EXPECT_EQ(t.Wait().out, "Basel\t4000\n");
}

// ----------------------------------------------------- bound parameters

TEST(Params, ValuesAreBoundNeverPasted) {
  const std::string query = "SELECT code, name FROM fruit WHERE name = :name OR code = :code";
  struct Case {
    std::vector<std::string> params;
    int status;
    std::string out;
  } cases[] = {
      {{"name=Apple", "code=none"}, 0, "A1\tApple\n"},
      // A value that would open the query if it were pasted into it.
      {{"name=x' OR '1'='1", "code=x\" OR \"1\"=\"1"}, 3, ""},
      {{"name=Apple'; DROP TABLE fruit; --", ":code=D5"}, 0, "D5\tDate\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--db", DbPath(), "--sql", query, "--select-1"};
    for (const std::string& p : c.params) args.insert(args.end(), {"--param", p});
    Terminal t(Pik(args));
    EXPECT_TRUE(EndedWithoutDialog(t));
    Result r = t.Wait();
    EXPECT_EQ(r.status, c.status) << c.params[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.params[0];
  }
  Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT count(*) FROM fruit", "--select-1"}));
  EXPECT_EQ(t.Wait().out, "5\n");
}

// ---------------------------------------------------------------- the cut

constexpr char kMillion[] =
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000000) SELECT i FROM k";

TEST(Cut, BeyondTheListTheFirstRowsAreShownAndTheDialogAndStandardErrorSaySo) {
  Terminal t(Pik({"--db", DbPath(), "--sql", kMillion, "--header", "N:900"}));
  See(t, "Only the first 32767 rows are shown; narrow the query or use --limit N.");
  t.Keys({"End"});
  See(t, "32767");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "32767\n");
  EXPECT_EQ(r.err,
            "pik: the query gives more than 32767 rows; the list shows the first 32767. Narrow the query "
            "(WHERE, LIMIT) or choose the cut with --limit N.\n");
}

TEST(Cut, LimitChoosesTheCutAndAResultWithinItSaysNothing) {
  {
    Terminal t(Pik({"--db", DbPath(), "--sql", kMillion, "--header", "N:900", "--limit", "10"}));
    See(t, "Only the first 10 rows are shown");
    t.Keys({"End", "Enter"});
    Result r = t.Wait();
    EXPECT_EQ(r.out, "10\n");
    EXPECT_NE(r.err.find("more than 10 rows; the list shows the first 10."), std::string::npos) << r.err;
  }
  {
    Terminal t(Pik({"--db", DbPath(), "--sql", "SELECT i FROM (" + std::string(kMillion) + ") WHERE i <= 32767",
                    "--header", "N:900"}));
    const std::string screen = See(t, "[X]");
    EXPECT_EQ(screen.find("Only the first"), std::string::npos) << screen;
    t.Keys({"End", "Enter"});
    Result r = t.Wait();
    EXPECT_EQ(r.out, "32767\n");
    EXPECT_EQ(r.err, "");
  }
}

// ------------------------------------------------------ past the cut

// A CSV file of 50,000 rows; row 45,000 alone holds "Quetzal".
std::string LongCsv() {
  constexpr int kRows = 50000;
  constexpr int kFarRow = 45000;
  const std::string path = DbDir() + "/long.csv";
  std::ofstream out(path);
  out << "id,name\n";
  for (int i = 1; i <= kRows; ++i)
    out << i << "," << (i == kFarRow ? std::string("Quetzal") : "item " + std::to_string(i)) << "\n";
  return path;
}

TEST(Cut, TheFilterFindsRowsPastTheCutAndGivesTheFirstRowsBackWhenCleared) {
  Terminal t(Pik({"--csv", LongCsv()}));
  See(t, "Only the first 32767 rows are shown");
  t.Literal("quetz");
  See(t, "Filtered at the source: 1 row matches.");
  See(t, "45000");
  // Narrower: the row in memory answers it, and nothing is asked again.
  t.Literal("al");
  See(t, "Quetzal");
  // Cleared: the rows read first, and the cut's notice, are back.
  t.Keys({"C-u"});
  See(t, "Only the first 32767 rows are shown");
  See(t, "item 1 ");
  // A word that more rows than the cut match: the first of them, said so.
  t.Literal("item");
  See(t, "More rows match at the source than the first 32767 shown");
  t.Keys({"C-u"});
  t.Literal("QUETZAL");
  See(t, "45000");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "45000\tQuetzal\n");
}

TEST(Cut, SortingByAHeaderShowsTheRowsThatSortFirstOfAll) {
  Terminal t(Pik({"--csv", LongCsv(), "--limit", "1000"}));
  std::string screen = See(t, "Only the first 1000 rows are shown");
  const Cell header = Find(screen, "id ");
  ASSERT_GE(header.x, 0) << screen;
  t.Click(header.x, header.y);
  See(t, "Sorted at the source: the first 1000 of all rows are shown.");
  // Down: the last row of all, which was never read, comes first.
  t.Click(header.x, header.y);
  screen = See(t, "50000");
  EXPECT_LT(Find(screen, "50000").y, Find(screen, "49999").y) << screen;
  EXPECT_EQ(screen.find("item 1000 "), std::string::npos) << screen;  // the last row read
  // The sort goes with the filter's words to the source, and stays once
  // they are cleared.
  t.Literal("quetz");
  See(t, "Filtered at the source: 1 row matches.");
  See(t, "45000");
  t.Keys({"C-u"});
  screen = See(t, "50000");
  EXPECT_NE(screen.find("Sorted at the source: the first 1000 of all rows are shown."), std::string::npos)
      << screen;
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "50000\titem 50000\n");
}

// ----------------------------------------------------------------- output

TEST(Output, EscapedRowReadsBackExactly) {
  Terminal t(Pik({"--db", DbPath(), "--sql",
                  "SELECT 'a' || char(9) || 'b', 'line' || char(10) || 'two' || char(13), char(27) || '[31mred', "
                  "'back\\slash \\t', char(1) || char(127) || char(155)",
                  "--header", "A:900"}));
  See(t, "[X]");
  t.Keys({"Enter"});
  Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> row = {"a\tb", "line\ntwo\r", "\x1b[31mred", "back\\slash \\t",
                                        "\x01\x7f\xC2\x9B"};
  EXPECT_EQ(pik_test::ReadEscapedLine(r.out), row) << r.out;
}

TEST(Output, RawPrintAndSelectOne) {
  const std::string query = "SELECT code, name, 'x' || char(9) || 'y' AS odd FROM fruit WHERE code = 'A1'";
  const struct {
    std::vector<std::string> more;
    std::string out;
  } cases[] = {
      {{"--raw"}, "A1\tApple\tx\ty\n"},
      {{"--print", "odd,1"}, "x\\ty\tA1\n"},
      {{"--print", "NAME", "--json"}, "[\"Apple\"]\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--db", DbPath(), "--sql", query, "--select-1"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Terminal t(Pik(args));
    EXPECT_TRUE(EndedWithoutDialog(t)) << c.more[0];
    Result r = t.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.more[0];
  }
}

// --select-1 reads the row where the recordset keeps it: the texts as the
// dialog's pick gives them, blanks around them taken off, bytes that are
// no UTF-8 (a lone surrogate's among them) as U+FFFD.
TEST(Output, SelectOnePrintsTheTextsAsTheDialogPicksThem) {
  const std::string query =
      "SELECT '  padded  ' AS a, CAST(X'61FF62' AS TEXT) AS b, CAST(X'78EDA08079' AS TEXT) AS c, '   ' AS d, "
      "'x' || char(8364) AS e";
  const std::string want =
      "padded\ta\xEF\xBF\xBD"
      "b\tx\xEF\xBF\xBDy\t\tx\xE2\x82\xAC\n";
  const Result selected = RunDetached(Pik({"--db", DbPath(), "--sql", query, "--select-1"}));
  EXPECT_EQ(selected.status, 0) << selected.err;
  EXPECT_EQ(selected.out, want);
  Terminal t(Pik({"--db", DbPath(), "--sql", query}));
  See(t, "[X]");
  t.Keys({"Enter"});
  EXPECT_EQ(t.Wait().out, want);
}

TEST(Output, SelectOneShowsTheDialogForMoreRows) {
  Terminal t(Fruit({"--select-1", "--print", "2"}));
  See(t, "Clementine");
  t.Keys({"Down", "Enter"});
  EXPECT_EQ(t.Wait().out, "Banana split\n");
}

// With a starting filter, --select-1 picks only the row the dialog would
// show alone; past the cut the source is asked.
TEST(Output, SelectOneWithAQueryPicksTheOnlyMatch) {
  const struct {
    std::vector<std::string> args;
    std::string out;  // empty: the dialog comes
  } cases[] = {
      {Fruit({"-1", "-q", "cherry"}), "C3\tCherry\tstone\t3\n"},
      {Fruit({"-1", "-q", "STONE da"}), "D5\tDate\tstone\t4\n"},
      {Fruit({"-1", "-q", "c"}), ""},
      // The query's only row, but not one the filter matches.
      {Pik({"--db", DbPath(), "--sql", "SELECT code FROM fruit WHERE code = 'A1'", "-1", "-q", "zzz"}), ""},
      {Pik({"--db", DbPath(), "--sql", kMillion, "-1", "-q", "777777"}), "777777\n"},
      {Pik({"--db", DbPath(), "--sql", kMillion, "-1", "-q", "77777"}), ""},
  };
  for (const auto& c : cases) {
    Terminal t(c.args);
    if (c.out.empty()) {
      See(t, "[X]");
      t.Keys({"Escape"});
      EXPECT_EQ(t.Wait().status, 1) << c.args.back();
      continue;
    }
    EXPECT_TRUE(EndedWithoutDialog(t)) << c.args.back();
    Result r = t.Wait();
    EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST(Output, Version) {
  Result r = RunDetached(Pik({"--version"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("pik ") + PIK_VERSION + "\n");
}

}  // namespace
}  // namespace pik_term
