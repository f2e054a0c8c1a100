// The pick-cycle cases every server route runs (ODBC on PostgreSQL and on
// SQLite, libpq on PostgreSQL): the same scenarios as on the direct SQLite
// binding, as one table, and the run of one case on the headless host.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/pik.h"
#include "dialog/frm_pik.h"
#include "platform/headless/headless.h"
#include "tests/fixture.h"

namespace pik_test {

constexpr char kOpenFailed[] = "Active Connection may not be initialised or SQL Query may be wrong.";
constexpr char kNoHeaders[] = "Atleast one Column Header must be initialised";
constexpr rt::Int16 kOkOnly = 0, kCritical = 16;

struct Expected {
  rt::Boolean showPik, cancel, emptyList;
  std::vector<std::string> row;  // the chosen row's texts, when picked
  // Each message: a piece of its prompt and its style, in order.
  std::vector<std::pair<std::string, rt::Int16>> messages;
  bool shown;                                          // the dialog came up
  std::vector<std::pair<std::string, float>> columns;  // when shown
  std::int32_t rows = -1;                              // when shown
};

struct Case {
  const char* name;
  std::string postgres, sqlite;  // the query on each; sqlite empty: the same
  int headers;                   // H0, H1, ... of 900 twips each
  bool streaming;                // the driver reads rows as they are fetched
  std::vector<Action> script;    // after the list was looked at
  Expected want;
  std::optional<std::vector<std::string>> sqliteRow;  // where SQLite's texts differ
  // The query through libpq where it differs: there the rows are read in
  // blocks, and a failure after the first block is one "while the rows
  // are read".
  std::string libpq;
  std::optional<Expected> sqliteWant;  // where SQLite's cycle ends otherwise
};

inline std::vector<std::pair<std::string, float>> Named(std::vector<std::string> names, int headers) {
  std::vector<std::pair<std::string, float>> out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out.emplace_back(static_cast<int>(i) < headers ? "H" + std::to_string(i) : names[i],
                     static_cast<int>(i) < headers ? 900.f : 0.f);
  return out;
}

inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"pick with trimmed texts and a null",
       "SELECT code, name, grp, price FROM items ORDER BY code",
       "",
       4,
       false,
       {Action::SelectRow(1), Action::Enter()},
       {rt::True,
        rt::False,
        rt::False,
        {"B2", "Banana split", "", "2.25"},
        {},
        true,
        Named({"", "", "", ""}, 4),
        3}},
      {"zero-width columns named after the fields",
       "SELECT code, name, grp, price FROM items ORDER BY code",
       "",
       2,
       false,
       {Action::SelectRow(1), Action::Click("cmdOk")},
       {rt::True,
        rt::False,
        rt::False,
        {"B2", "Banana split", "", "2.25"},
        {},
        true,
        Named({"", "", "GRP", "PRICE"}, 2),
        3}},
      {"no headers: field-name columns after the message",
       "SELECT code, name FROM items ORDER BY code",
       "",
       0,
       false,
       {Action::DblClick(0)},
       {rt::True,
        rt::False,
        rt::False,
        {"A1", "Apple"},
        {{kNoHeaders, kOkOnly}},
        true,
        Named({"CODE", "NAME"}, 0),
        3}},
      {"a null in the first column",
       "SELECT grp, code FROM items ORDER BY code",
       "",
       2,
       false,
       {Action::SelectRow(1), Action::Enter()},
       {rt::True, rt::False, rt::False, {"", "B2"}, {}, true, Named({"", ""}, 2), 3}},
      {"every kind of value reaches the chosen row as its text",
       "SELECT 42::int8, 1.5::numeric(10, 3), 0.1::float8, 0.1::float4, true, date '2024-01-31',"
       " timestamp '2024-01-31 10:11:12.25', '\\x0a1bff'::bytea, '  Gr\u00FC\u00DFe  '::text",
       "SELECT i, r, t, b FROM typed WHERE k = 1",
       4,
       false,
       {Action::SelectRow(0), Action::Enter()},
       {rt::True,
        rt::False,
        rt::False,
        {"42", "1.500", "0.1", "0.1", "1", "2024-01-31", "2024-01-31 10:11:12.25", "X'0A1BFF'", "Gr\u00FC\u00DFe"},
        {},
        true,
        {},
        1},
       std::vector<std::string>{"42", "0.1", "padded", "X'0A1BFF'"}},
      {"an empty result is not shown",
       "SELECT code, name FROM empty_items",
       "",
       2,
       false,
       {},
       {rt::True, rt::True, rt::True, {}, {}, false}},
      {"a rejected query: the open-failure message only",
       "SELEKT code FROM items",
       "",
       2,
       false,
       {},
       {rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"a row that fails while the query runs: the open-failure message",
       "SELECT n, 10 / (n - 250) FROM big WHERE n < 1000 ORDER BY n",
       "SELECT n, CASE WHEN n = 250 THEN abs(-9223372036854775807 - 1) END FROM big WHERE n < 1000 ORDER BY n",
       2,
       false,
       {},
       {rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"a row that fails while the rows are read: the general-failure message, no item",
       "SELECT n, 10 / (n - 250) FROM big WHERE n < 1000 ORDER BY n",
       "SELECT n, CASE WHEN n = 250 THEN abs(-9223372036854775807 - 1) END FROM big WHERE n < 1000 ORDER BY n",
       2,
       true,
       {Action::Esc()},
       {rt::False, rt::True, rt::False, {}, {{"", kCritical}}, true, Named({"", ""}, 2), 0},
       std::nullopt,
       "SELECT n, 10 / (n - 20000) FROM big WHERE n < 30000 ORDER BY n",
       // The SQLite driver, in a transaction, reads every row while the
       // query runs: an open failure there.
       Expected{rt::False, rt::True, rt::False, {}, {{kOpenFailed, kOkOnly}}, false}},
      {"32,767 records: all of them, the last one picked",
       "SELECT c0, c1 FROM big WHERE n < 32767 ORDER BY n",
       "",
       2,
       false,
       {Action::SelectRow(32766), Action::Enter()},
       {rt::True, rt::False, rt::False, {"a32766", "b32766"}, {}, true, Named({"", ""}, 2), 32767}},
      {"32,768 records: all of them, then the overflow message",
       "SELECT c0, c1 FROM big WHERE n < 32768 ORDER BY n",
       "",
       2,
       false,
       {Action::SelectRow(32767), Action::Enter()},
       {rt::True,
        rt::False,
        rt::False,
        {"a32767", "b32767"},
        {{"6Overflow", kCritical}},
        true,
        Named({"", ""}, 2),
        32768}},
  };
  return cases;
}

// How a route shows a failure the server reports while the rows are read:
// pieces of the general-failure message.
struct FailureWords {
  std::string message, state;
};

// Runs `c` with `query` on `conn`; `row` is the chosen row's texts the route
// gives.
inline void ExpectPickCase(const Case& c, host::DataAccess& data, const host::ConnectionRef& conn,
                           const std::string& query, const std::vector<std::string>& row, const Expected& w,
                           const FailureWords& failure) {
  SCOPED_TRACE(c.name);
  headless::Host host{data};
  headless::Site site;
  control::Pik pik{host, site};
  pik.ActiveConnection(conn);
  pik.PikSQL(T(query));
  for (int i = 0; i < c.headers; ++i) pik.AddHeader(static_cast<rt::Int16>(i), T("H" + std::to_string(i)), 900);

  std::vector<std::pair<std::string, float>> columns;
  std::int32_t rows = -1;
  std::vector<Action> script{Action::Inspect([&](headless::Window& w) {
    headless::List* list = w.FindList("lstPik");
    for (const auto& col : list->Columns()) columns.emplace_back(U(col.text), col.width);
    rows = list->RowCount();
  })};
  script.insert(script.end(), c.script.begin(), c.script.end());
  host.Script(script);

  EXPECT_EQ(pik.ShowPik(), w.showPik);
  EXPECT_EQ(pik.Cancel(), w.cancel);
  EXPECT_EQ(pik.EmptyList(), w.emptyList);
  EXPECT_EQ(host.modalShows, w.shown ? 1 : 0);
  EXPECT_FALSE(host.ScriptRanOut());
  if (w.shown) {
    if (!w.columns.empty()) {
      EXPECT_EQ(columns, w.columns);
    }
    EXPECT_EQ(rows, w.rows);
  }
  if (!row.empty()) {
    std::vector<std::string> got;
    for (std::size_t i = 0; i < row.size(); ++i) got.push_back(U(pik.SelectedText(static_cast<rt::Int16>(i))));
    EXPECT_EQ(got, row);
  }
  ASSERT_EQ(host.Messages().size(), w.messages.size());
  for (std::size_t i = 0; i < w.messages.size(); ++i) {
    const std::string prompt = U(host.Messages()[i].prompt);
    EXPECT_NE(prompt.find(w.messages[i].first), std::string::npos) << prompt;
    EXPECT_EQ(host.Messages()[i].style, w.messages[i].second) << prompt;
    // A general failure shows the data source's own words and its SQLSTATE.
    if (w.messages[i].second == kCritical && w.messages[i].first.empty()) {
      EXPECT_NE(prompt.find(failure.message), std::string::npos) << prompt;
      EXPECT_NE(prompt.find(failure.state), std::string::npos) << prompt;
    }
  }
}

}  // namespace pik_test
