// The server's notices as pik says them, through libpq and through ODBC:
// one escaped line each on standard error (no title set, no line broken),
// twenty and then how many more, and none while the dialog is up, where a
// search at the source raises them: they are said after it ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testenv/pg_test_env.h"
#include "tests/odbc/connection_file.h"
#include "tests/terminal/pik_fixture.h"
#include "tests/terminal/tmux_terminal.h"

namespace pik_test {
namespace {

using pik_term::Result;
using pik_term::Terminal;

// pik_notices(n) of tests/odbc/pg_data.sql, as said.
std::string NoteLine(int i) {
  return "pik: server NOTICE: note " + std::to_string(i) + " \\x1b]0;TITLE\\x07 cr lf end\n";
}
constexpr char kWarningLine[] = "pik: server WARNING: warned \\x1b[2J (the detail)\n";

struct Route {
  const char* name;
  const char* option;
  std::string connection;
};

std::vector<Route> Routes(const PgServer& s) {
  return {{"libpq", "--pg-file", TestConninfo(s)}, {"ODBC", "--odbc-file", PgConnectionString(s)}};
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PikNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer();
    PIK_NEED_SERVER(server);
  }
  std::optional<PgServer> server;
};

TEST_F(PikNotices, EachIsOneEscapedLineAndTwentyAreShownThenTheCount) {
  std::string first20;
  for (int i = 1; i <= 20; ++i) first20 += NoteLine(i);
  const struct {
    const char* name;
    int n;
    std::string err;
    bool odbc = true;
  } cases[] = {
      {"a few", 3, NoteLine(1) + NoteLine(2) + NoteLine(3) + kWarningLine},
      {"the twentieth and the warning", 20, first20 + "pik: 1 more notice from the server was not shown\n"},
      {"a hundred", 100, first20 + "pik: 81 more notices from the server were not shown\n"},
      // The PostgreSQL driver says nothing of a statement's notices once
      // their texts pass 32,767 characters.
      {"a million", 1'000'000, first20 + "pik: 999981 more notices from the server were not shown\n", false},
  };
  for (const Route& route : Routes(*server)) {
    ConnectionFile file(route.connection);
    for (const auto& c : cases) {
      if (!c.odbc && std::string(route.option) == "--odbc-file") continue;
      SCOPED_TRACE(std::string(route.name) + ", " + c.name);
      Result r = pik_term::RunDetached(pik_term::Pik(
          {route.option, file.Path(), "--sql", "SELECT pik_notices(" + std::to_string(c.n) + ")", "--select-1"}));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, std::to_string(c.n) + "\n");
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(PikNotices, OnTheTerminalNoneSetsItsTitle) {
  for (const Route& route : Routes(*server)) {
    SCOPED_TRACE(route.name);
    ConnectionFile file(route.connection);
    Terminal t(pik_term::PikInShell("\"$0\" " + std::string(route.option) + " " + file.Path() +
                                    " --sql 'SELECT pik_notices(1)' --select-1 2>/dev/tty"));
    Result r = t.Wait();
    EXPECT_EQ(r.status, 0) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find(NoteLine(1).substr(0, NoteLine(1).size() - 1)), std::string::npos) << screen;
    EXPECT_NE(t.Format("#{pane_title}"), "TITLE");
  }
}

TEST_F(PikNotices, ThoseOfASearchAtTheSourceWaitUntilTheDialogHasEnded) {
  // Reading the first 100 rows raises none (the PostgreSQL driver reads
  // blocks of 4,096); typing 9000 has the server filter all 10,000, and row
  // 9,000 raises them.
  const std::string sql =
      "SELECT g AS n, pik_notices(CASE WHEN g = 9000 THEN 1 ELSE 0 END) AS k FROM generate_series(1, 10000) g";
  for (const Route& route : Routes(*server)) {
    SCOPED_TRACE(route.name);
    ConnectionFile file(route.connection);
    Terminal t(pik_term::Pik({route.option, file.Path(), "--sql", sql, "--limit", "100"}));
    pik_term::Shown(t, "Only the first 100 rows are shown");
    ASSERT_EQ(Slurp(t.Dir() + "/err"), "");
    t.Literal("9000");
    pik_term::See(t, "Filtered at the source: 1 row matches.");
    // The search that found it has ended, and nothing of it was said.
    EXPECT_EQ(Slurp(t.Dir() + "/err"), "");
    t.Keys({"Escape"});
    Result r = t.Wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(NoteLine(1)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(kWarningLine), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pik_test
