// One long value (5 MB) comes back whole, byte for byte: a bytea and a
// text through libpq and ODBC, a text and a blob from SQLite, chosen by
// --select-1 in each output form and in the dialog; and the list makes of
// a cell only its first kShownCellChars characters, to show and filter,
// while the pick returns it whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/cells.h"
#include "testenv/pg_test_env.h"
#include "tests/terminal/pik_fixture.h"

namespace pik_term {
namespace {

// Units of five bytes: 5 MB, far past any buffer of a driver or of pik.
constexpr int kRepeats = 1000000;

std::string Repeated(const std::string& unit, int times = kRepeats) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

enum class Route { kLibpq, kOdbc, kSqlite };

struct Case {
  const char* name;
  Route route;
  std::string query;
  // The value's text in each form: escaped (the default), raw and JSON.
  std::string escapedUnit, rawUnit, jsonUnit;
  const char* prefix = "";
  const char* suffix = "";
};
// By its name in a test's name, not as the bytes of the whole case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kN = std::to_string(kRepeats);
// Bytes 00 FF 7F 0A 5C: a null, a high byte, DEL, a line feed, a backslash.
const std::string kByteaQuery = "SELECT decode(repeat('00ff7f0a5c', " + kN + "), 'hex') AS v";
// a, a tab, b, a blank, the euro sign and U+0085 (C1, escaped as its bytes).
const std::string kPgTextQuery = "SELECT repeat('a' || chr(9) || 'b ' || chr(8364) || chr(133), " + kN + ") AS v";
const std::string kSqliteTextQuery =
    "SELECT replace(printf('%.*c', " + kN + ", 'x'), 'x', 'a' || char(9) || 'b ' || char(8364, 133)) AS v";
// Bytes 7F 0A 5C 41 20.
const std::string kSqliteBlobQuery =
    "SELECT CAST(replace(printf('%.*c', " + kN + ", 'x'), 'x', char(127, 10, 92, 65, 32)) AS BLOB) AS v";
const std::string kTextEscaped = "a\\tb \xE2\x82\xAC\\xC2\\x85", kTextRaw = "a\tb \xE2\x82\xAC\xC2\x85";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"LibpqBytea", Route::kLibpq, kByteaQuery, "00FF7F0A5C", "00FF7F0A5C", "00FF7F0A5C", "X'", "'"},
      {"LibpqText", Route::kLibpq, kPgTextQuery, kTextEscaped, kTextRaw, "a\\tb \xE2\x82\xAC\xC2\x85"},
      {"OdbcBytea", Route::kOdbc, kByteaQuery, "00FF7F0A5C", "00FF7F0A5C", "00FF7F0A5C", "X'", "'"},
      {"OdbcText", Route::kOdbc, kPgTextQuery, kTextEscaped, kTextRaw, "a\\tb \xE2\x82\xAC\xC2\x85"},
      {"SqliteText", Route::kSqlite, kSqliteTextQuery, kTextEscaped, kTextRaw, "a\\tb \xE2\x82\xAC\xC2\x85"},
      {"SqliteBlob", Route::kSqlite, kSqliteBlobQuery, "7F0A5C4120", "7F0A5C4120", "7F0A5C4120", "X'", "'"},
  };
  return cases;
}

class LongValue : public ::testing::TestWithParam<Case> {
 protected:
  // pik's arguments for the route; false when its server is absent.
  bool Source(std::vector<std::string>& args) {
    const Case& c = GetParam();
    if (c.route == Route::kSqlite) {
      args = {"--db", DbPath()};
    } else {
      server = pik_test::TestServer();
      if (!server) return false;
      args = c.route == Route::kLibpq ? std::vector<std::string>{"--pg", pik_test::TestConninfo(*server)}
                                      : std::vector<std::string>{"--odbc", pik_test::PgConnectionString(*server)};
    }
    args.insert(args.end(), {"--sql", c.query});
    return true;
  }
  std::optional<pik_test::PgServer> server;
};

TEST_P(LongValue, ComesBackWholeInEveryForm) {
  const Case& c = GetParam();
  std::vector<std::string> source;
  if (!Source(source)) {
    PIK_NEED_SERVER(server);
    return;
  }
  const std::string value = c.prefix, end = c.suffix;
  const struct {
    const char* option;
    std::string out;
  } forms[] = {
      {nullptr, value + Repeated(c.escapedUnit) + end + "\n"},
      {"--raw", value + Repeated(c.rawUnit) + end + "\n"},
      {"--json", "[\"" + value + Repeated(c.jsonUnit) + end + "\"]\n"},
  };
  for (const auto& form : forms) {
    std::vector<std::string> args = source;
    args.emplace_back("--select-1");
    if (form.option != nullptr) args.emplace_back(form.option);
    const Result r = RunDetached(Pik(args));
    EXPECT_EQ(r.status, 0) << r.err;
    // Not printed whole on a failure: five megabytes.
    EXPECT_TRUE(r.out == form.out) << (form.option ? form.option : "escaped") << ": " << r.out.size() << " bytes, "
                                   << form.out.size() << " expected; begins " << r.out.substr(0, 40);
  }
}

TEST_P(LongValue, TheDialogPicksItWhole) {
  const Case& c = GetParam();
  std::vector<std::string> source;
  if (!Source(source)) {
    PIK_NEED_SERVER(server);
    return;
  }
  Terminal t(Pik(source));
  See(t, "[X]");
  t.Keys({"Enter"});
  const Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string want = c.prefix + Repeated(c.escapedUnit) + c.suffix + "\n";
  EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, " << want.size() << " expected";
}

INSTANTIATE_TEST_SUITE_P(Routes, LongValue, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A word past the cell's first kShownCellChars characters is not found in
// it, one before them is; the pick still prints the whole cell.
TEST(LongCell, TheListFiltersItsShownPartAndThePickReturnsItWhole) {
  const std::string fill = std::to_string(terminal::kShownCellChars - 10);
  // "head " and the fill and " " make kShownCellChars - 4 characters; the
  // tail word ends past the bound.
  const std::string query = "SELECT 'head ' || printf('%.*c', " + fill +
                            ", 'x') || ' tailword' AS v UNION ALL SELECT 'short tailword' ORDER BY 1";
  Terminal t(Pik({"--db", DbPath(), "--sql", query}));
  // Shown cut, with an ellipsis at the column's end.
  EXPECT_NE(Find(See(t, "head xxxx"), "xxx\u2026").y, -1);
  t.Literal("tailword");
  const std::string screen = See(t, "Filter: tailword");
  EXPECT_EQ(Find(screen, "head xxxx").y, -1) << screen;
  EXPECT_NE(Find(screen, "short tailword").y, -1) << screen;
  t.Keys({"C-u"});
  t.Literal("head");
  EXPECT_NE(Find(See(t, "Filter: head"), "head xxxx").y, -1);
  t.Keys({"Enter"});
  const Result r = t.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string want = "head " + std::string(terminal::kShownCellChars - 10, 'x') + " tailword\n";
  EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, " << want.size() << " expected";
}

}  // namespace
}  // namespace pik_term
