// A paste into the filter past the cut, in a real terminal (tmux), on the
// real PostgreSQL server through libpq and through ODBC: the server is
// asked once for the whole paste, not once a character; the rows shown are
// those of the whole text; Esc ends pik at once, also right behind the
// paste. The searches that reached the server are counted by the scans of
// a table of the test's own (pg_stat_user_tables).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testenv/odbc_test_env.h"
#include "testenv/pg_test_env.h"
#include "tests/odbc/connection_file.h"
#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_test {
namespace {

using pik_term::Terminal;
using Clock = std::chrono::steady_clock;

// As many rows as big, past the cut, in a table that only this test reads.
class ProbeTable {
 public:
  explicit ProbeTable(const PgServer& s) : server_(s), name_("paste_probe_" + std::to_string(getpid())) {
    AdminExec(s, "DROP TABLE IF EXISTS " + name_);
    AdminExec(s, "CREATE TABLE " + name_ +
                     " AS SELECT i AS n, 'a' || i AS c0, 'b' || i AS c1 FROM generate_series(0, 32768) i");
    AdminExec(s, "GRANT SELECT ON " + name_ + " TO " + s.user);
  }
  ~ProbeTable() {
    try {
      AdminExec(server_, "DROP TABLE IF EXISTS " + name_);
    } catch (...) {
    }
  }
  ProbeTable(const ProbeTable&) = delete;
  ProbeTable& operator=(const ProbeTable&) = delete;
  const std::string& Name() const { return name_; }

  // The statements that have read the table so far, once the sessions
  // that read it have ended and told the server's statistics.
  long Scans() const {
    constexpr auto kSettle = std::chrono::seconds(10);
    constexpr auto kPoll = std::chrono::milliseconds(100);
    const auto end = Clock::now() + kSettle;
    const std::string reading =
        "SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND position('" + name_ +
        "' in query) > 0";
    while (AdminExec(server_, reading) != "0" && Clock::now() < end) std::this_thread::sleep_for(kPoll);
    const std::string scans =
        "SELECT coalesce(seq_scan, 0) + coalesce(idx_scan, 0) FROM pg_stat_user_tables "
        "WHERE relname = '" +
        name_ + "'";
    // What an ended session counted may come a moment after it has gone.
    std::string last = AdminExec(server_, scans);
    for (std::string now; Clock::now() < end; last = now) {
      std::this_thread::sleep_for(kPoll * 3);
      now = AdminExec(server_, scans);
      if (now == last) break;
    }
    return std::stol(last);
  }

 private:
  PgServer server_;
  std::string name_;
};

struct PasteCase {
  const char* name;
  bool odbc;
  std::size_t bytes;
  bool bracketed;  // in the marks of a bracketed paste; otherwise typed
  bool rowsFirst;  // Esc once the rows found show; otherwise right behind the paste
  // Words all different, far more than are asked of the server (whose
  // plan of so many conditions would take minutes, past any cancel): Esc
  // once the dialog says so.
  bool distinctWords = false;
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PikServerPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PikServerPaste, AsksTheServerOnceForTheWholePaste) {
  auto server = TestServer();
  PIK_NEED_SERVER(server);
  const PasteCase& c = GetParam();
  const PgServer& s = *server;
  ProbeTable table(s);
  ConnectionFile file(c.odbc ? PgConnectionString(s) : TestConninfo(s));
  const std::vector<std::string> args =
      pik_term::Pik({c.odbc ? "--odbc-file" : "--pg-file", file.Path(), "--print-query", "--sql",
                     "SELECT n, c0, c1 FROM " + table.Name() + " ORDER BY n"});
  // The words repeat but for the last: only the whole paste finds one row.
  constexpr char kWord[] = "a3276 ";
  constexpr char kLastWord[] = "b32768";
  std::string text;
  for (std::size_t i = 0; c.distinctWords && text.size() + sizeof kLastWord - 1 < c.bytes; ++i)
    text += "a" + std::to_string(i) + " ";
  while (!c.distinctWords && text.size() + sizeof kWord - 1 + sizeof kLastWord - 1 <= c.bytes) text += kWord;
  text += kLastWord;
  // Bounds of a hang: before the keys waiting were read at once, Esc after
  // a 30 KB paste took tens of seconds.
  constexpr auto kEscBound = std::chrono::seconds(3);
  constexpr auto kPoll = std::chrono::milliseconds(10);
  // The most that a pseudo-terminal's line holds for the reader at once:
  // typed without the marks, each piece may be a search of its own.
  constexpr std::size_t kPieceBytes = 4096;

  // What the dialog alone reads of the table.
  long alone = 0;
  {
    const long before = table.Scans();
    Terminal t(args, 100, 30);
    pik_term::See(t, "Only the first 32767 rows are shown");
    t.Keys({"Escape"});
    EXPECT_EQ(t.Wait().status, 1);
    alone = table.Scans() - before;
  }

  const long before = table.Scans();
  Terminal t(args, 100, 30);
  pik_term::See(t, "Only the first 32767 rows are shown");
  t.Paste(text, c.bracketed);
  if (c.distinctWords) {
    pik_term::See(t, "too many to search for at the source");
  } else if (c.rowsFirst) {
    pik_term::See(t, "Filtered at the source: 1 row matches.");
    pik_term::See(t, "a32768");
  }
  const auto pressed = Clock::now();
  t.Keys({"Escape"});
  while (!t.Ended() && Clock::now() - pressed < 10 * kEscBound) std::this_thread::sleep_for(kPoll);
  EXPECT_LT(Clock::now() - pressed, kEscBound);
  const pik_term::Result r = t.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  // The filter as it was left: the whole paste.
  EXPECT_EQ(r.out.size(), text.size() + 1);
  EXPECT_TRUE(r.out == text + "\n");

  const long searches = table.Scans() - before - alone;
  if (c.distinctWords) {
    EXPECT_EQ(searches, 0);
  } else if (c.bracketed && c.rowsFirst) {
    EXPECT_EQ(searches, 1);
  } else {
    // Esc may come in the same read as the paste (no search), or behind a
    // piece of it.
    if (c.rowsFirst) {
      EXPECT_GE(searches, 1);
    }
    EXPECT_LE(searches, static_cast<long>(c.bytes / kPieceBytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Server, PikServerPaste,
                         ::testing::Values(PasteCase{"LibpqTyped30KbThenTheRows", false, 30000, false, true},
                                           PasteCase{"LibpqBracketed100KbThenTheRows", false, 100000, true, true},
                                           PasteCase{"LibpqTyped100KbEscRightBehind", false, 100000, false, false},
                                           PasteCase{"LibpqBracketed100KbOfDifferentWords", false, 100000, true,
                                                     true, true},
                                           PasteCase{"OdbcBracketed30KbThenTheRows", true, 30000, true, true},
                                           PasteCase{"OdbcTyped100KbThenTheRows", true, 100000, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pik_test
