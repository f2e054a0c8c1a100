// Why a pick cycle gave no row, as the C++ caller reads it: the stage, the
// error's number and text, for each way a cycle fails, and none once a
// later cycle ends well. The cases run in order on one control, so that a
// stage left over from the case before would show.
#include <functional>

#include "tests/fixture.h"

namespace pik_test {
namespace {

using dialog::PickStage;

TEST_F(PickTest, LastFailureSaysWhyTheCycleGaveNoRow) {
  MakeRows(*db, "rows32768", 1, 32768);
  MakeRows(*db, "rows32769", 1, 32769);
  headless::Site otherSite;
  control::Pik other(host, otherSite);
  other.ActiveConnection(db);
  other.PikSQL(u"SELECT code FROM items");

  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<Action> script;
    rt::Boolean picked;
    PickStage stage;
    std::int32_t number;
    const char16_t* describedAs;  // a part of the error's text
  } cases[] = {
      {"the query cannot be opened",
       [&] { pik.PikSQL(u"SELEKT nothing"); },
       {},
       rt::False,
       PickStage::kQuery,
       1,
       u"syntax error"},
      {"a pick after the failed open",
       [&] { pik.PikSQL(u"SELECT code FROM items"); },
       {Action::SelectRow(0), Action::Enter()},
       rt::True,
       PickStage::kNone,
       0,
       u""},
      {"the user cancels", {}, {Action::Esc()}, rt::False, PickStage::kUser, 0, u""},
      {"more rows than the list counts",
       [&] { pik.PikSQL(u"SELECT c0 FROM rows32769"); },
       {Action::Esc()},
       rt::False,
       PickStage::kListCut,
       rt::err::kOverflow,
       u"Overflow"},
      {"the last row overflows, and a row is still picked",
       [&] { pik.PikSQL(u"SELECT c0 FROM rows32768"); },
       {Action::SelectRow(0), Action::Enter()},
       rt::True,
       PickStage::kListCut,
       rt::err::kOverflow,
       u"Overflow"},
      {"no row selected when confirmed",
       [&] { pik.PikSQL(u"SELECT code FROM items"); },
       {Action::SelectNone(), Action::Click("cmdOk")},
       rt::False,
       PickStage::kCycle,
       rt::err::kObjectNotSet,
       u""},
      {"another control's cycle holds the dialog",
       {},
       {Action::SelectRow(0), Action::Inspect([&](headless::Window&) { other.ShowPik(); }), Action::Enter()},
       rt::True,
       PickStage::kNone,
       0,
       u""},
      {"an empty result",
       [&] { pik.PikSQL(u"SELECT code FROM empty_items"); },
       {},
       rt::True,
       PickStage::kNone,
       0,
       u""},
      // Last: the headers stay with the control.
      {"a header past the fields fails the first row",
       [&] {
         pik.PikSQL(u"SELECT code FROM items");
         for (rt::Int16 i = 1; i <= 3; ++i) pik.AddHeader(i, u"h", 900);
       },
       {Action::Esc()},
       rt::False,
       PickStage::kList,
       sqlite::kErrNotFound,
       u""},
  };
  pik.AddHeader(0, u"Code", 900);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setUp) c.setUp();
    host.Script(c.script);
    EXPECT_EQ(pik.ShowPik(), c.picked);
    const dialog::PickFailure& failure = pik.LastFailure();
    EXPECT_EQ(failure.stage, c.stage);
    EXPECT_EQ(failure.error.Number(), c.number);
    EXPECT_NE(failure.error.Description().find(c.describedAs), rt::Text::npos) << U(failure.error.Description());
    EXPECT_FALSE(host.ScriptRanOut());
  }
  // The control that found the dialog held: nothing was raised.
  EXPECT_EQ(other.LastFailure().stage, PickStage::kCycle);
  EXPECT_EQ(other.LastFailure().error.Number(), 0);
  EXPECT_EQ(other.LastFailure().error.Description(), u"Another pick cycle is using the dialog.");
}

}  // namespace
}  // namespace pik_test
