// The property page against real controls, reached by name only.
#include "control/pik_automation.h"
#include "proppage/prop_pik.h"
#include "tests/error_of.h"
#include "tests/fixture.h"

namespace pik_test {
namespace {

// Drives the property page through a headless designer that has two controls selected, and checks
// what the page shows and writes. ShowSelection fills the boxes from the first control, Type edits
// a box, and Apply writes width, height, SQL and title back in that order through the setters, so
// clamps and notices apply. The constructor gives the controls different values and then clears
// the notices this raised, so the tests can compare whole lists. The controls, their by-name
// wrappers and the page are declared ahead of the designer that is built from them.
class Page : public ::testing::Test {
 protected:
  Page() {
    first.PikTitle(u"First");
    first.PikSQL(u"SELECT 1");
    first.PikHeight(6000);
    second.PikTitle(u"Second");
    firstSite.notices.clear();
    secondSite.notices.clear();
  }
  sqlite::DataAccess data;
  headless::Host host{data};
  headless::Site firstSite, secondSite;
  control::Pik first{host, firstSite}, second{host, secondSite};
  control::PikByName firstByName{first}, secondByName{second};
  proppage::PropPik page;
  headless::PageHost designer{page, {&firstByName, &secondByName}};

  std::string Box(const char* name) { return U(designer.Box(name).Text()); }
};

// The selection is not shown first: captions and positions belong to the page's design and do not
// depend on a control.
TEST_F(Page, LabelsShowTheirDesignedCaptionsInPlace) {
  struct Case {
    const char* name;
    const char16_t* caption;
    float left, top;
  } cases[] = {
      {"Label1", u"PIK Title:", 120, 225},
      {"lblPikSQL", u"PIK SQL:", 120, 480},
      {"lblPikHeigth", u"PIK Heigth:", 120, 1080},
      {"lblPikWidth", u"PIK Width:", 120, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headless::Label& label = designer.PageLabel(c.name);
    EXPECT_EQ(label.Caption(), c.caption);
    EXPECT_EQ(label.Left(), c.left);
    EXPECT_EQ(label.Top(), c.top);
  }
}

TEST_F(Page, FillsFromTheFirstSelectedControlAskingAnewEachTime) {
  designer.ShowSelection();
  EXPECT_EQ(Box("txtPikWidth"), "5000");  // the initial width, below its clamp
  EXPECT_EQ(Box("txtPikHeigth"), "6000");
  EXPECT_EQ(Box("txtPikSQL"), "SELECT 1");
  EXPECT_EQ(Box("txtPikTitle"), "First");
  // One query of the selection for each of the four boxes; the first control is not remembered
  // between them.
  EXPECT_EQ(designer.selectionQueries, 4);
  // Filling sets the boxes as typing does, so the page counts as changed.
  EXPECT_EQ(designer.changed, rt::True);
}

TEST_F(Page, ApplyWritesAllFourToTheFirstControlOnly) {
  designer.ShowSelection();
  designer.Apply();  // nothing edited
  EXPECT_EQ(firstSite.notices, (std::vector<std::string>{"PikWidth", "PikHeight", "PikSQL", "PikTitle"}));
  EXPECT_TRUE(secondSite.notices.empty());
  EXPECT_EQ(second.PikTitle(), u"Second");
  // Four queries from filling and four more from applying, one for each value written.
  EXPECT_EQ(designer.selectionQueries, 8);
  // The untouched width 5000 went back as text and met the clamp.
  EXPECT_EQ(first.PikWidth(), 7000);
  // The boxes are filled again because the page still shows the text it sent, not the clamped
  // result.
  designer.ShowSelection();
  EXPECT_EQ(Box("txtPikWidth"), "7000");
}

TEST_F(Page, TypedValuesPassAsTypedAndTheControlClamps) {
  designer.ShowSelection();
  // Filling has already set the flag, so it is cleared here to show that typing sets it by itself.
  designer.changed = rt::False;
  designer.Type("txtPikWidth", u"6000");
  EXPECT_EQ(designer.changed, rt::True);
  designer.Type("txtPikHeigth", u"9999");
  designer.Type("txtPikSQL", u"SELECT a,\r\n  b FROM t");
  designer.Type("txtPikTitle", u"Line one\r\nline two");
  designer.Apply();
  // 6000 is raised to the lower bound for widths and 9999 cut to the upper bound for heights. The
  // page passes both on without checking them.
  EXPECT_EQ(first.PikWidth(), 7000);
  EXPECT_EQ(first.PikHeight(), 8000);
  EXPECT_EQ(first.PikSQL(), u"SELECT a,\r\n  b FROM t");
  EXPECT_EQ(first.PikTitle(), u"Line one\r\nline two");
}

// Apply does not undo: when the height fails, the width has already been written and notified,
// while a failing width leaves nothing written.
TEST_F(Page, SizeTextThatDoesNotConvertStopsTheApplyAtItsStep) {
  struct Case {
    const char* box;
    const char16_t* text;
    int error;
    std::vector<std::string> notices;  // the writes done before the failing one
  } cases[] = {
      {"txtPikWidth", u"wide", 13, {}},
      {"txtPikWidth", u"", 13, {}},
      {"txtPikHeigth", u"tall", 13, {"PikWidth"}},
      {"txtPikHeigth", u"40000", 6, {"PikWidth"}},
      {"txtPikHeigth", u"-32769", 6, {"PikWidth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + rt::ToUtf8(c.text));
    // The cases share one control and page, so filling again replaces the bad text left by the
    // case before.
    designer.ShowSelection();
    firstSite.notices.clear();
    // Edited so that a write of the SQL after the failing step would show.
    designer.Type("txtPikSQL", u"SELECT 2");
    designer.Type(c.box, c.text);
    EXPECT_EQ(ErrorOf([&] { designer.Apply(); }), c.error);
    EXPECT_EQ(firstSite.notices, c.notices);
    EXPECT_EQ(first.PikSQL(), u"SELECT 1");  // a later step: not written
  }
}

// The page is handed to a second host with nothing selected. Asking for the first control then
// raises error 9 out of ShowSelection instead of leaving the boxes blank.
TEST_F(Page, EmptySelectionIsAnErrorToTheDesigner) {
  headless::PageHost none{page, {}};
  EXPECT_EQ(ErrorOf([&] { none.ShowSelection(); }), 9);
}

}  // namespace
}  // namespace pik_test
