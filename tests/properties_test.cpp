// The control's stored properties, the property bag and the design face.
#include <functional>

#include "control/pik.h"
#include "tests/error_of.h"
#include "tests/fixture.h"

namespace pik_test {
namespace {

// Exercises one control on a design-form site of the headless host: its setters, its trip through
// a property bag and the fitting of its face to the label. Effects are read from what the headless
// parts record, such as site.notices, face.steps, bag.writes and bag.reads. Setters clamp sizes
// and notify, while ReadProperties stores sizes as they come and notifies for the caption alone;
// several tests rest on that difference. The control is declared last because it is built from
// host and site, and so it is also destroyed before them.
class Properties : public ::testing::Test {
 protected:
  sqlite::DataAccess data;
  headless::Host host{data};
  headless::Site site{control::PikFaceDesign()};  // on a design form
  control::Pik pik{host, site};
};

// Heights are held to 5000..8000 and widths to 7000..10000, so one input can give two results:
// 6999 stays as a height but becomes 7000 as a width. Negative input must land on the lower bound;
// read as unsigned, -32768 would be 32768 and the height would come out as 8000.
TEST_F(Properties, SizesAreClampedWithSignedComparisons) {
  struct Case {
    rt::Int16 set, height, width;
  } cases[] = {
      {-32768, 5000, 7000}, {-1, 5000, 7000},     {0, 5000, 7000},      {4999, 5000, 7000},
      {5000, 5000, 7000},   {6999, 6999, 7000},   {7000, 7000, 7000},   {8000, 8000, 8000},
      {8001, 8000, 8001},   {10000, 8000, 10000}, {10001, 8000, 10000}, {32767, 8000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    pik.PikHeight(c.set);
    pik.PikWidth(c.set);
    EXPECT_EQ(pik.PikHeight(), c.height);
    EXPECT_EQ(pik.PikWidth(), c.width);
  }
}

// The initial width of 5000 does not pass through the setter, which would raise it to 7000.
// Construction raises no notice either.
TEST_F(Properties, NewControlStartsWithTheWidthBelowItsClamp) {
  EXPECT_EQ(pik.PikHeight(), 5000);
  EXPECT_EQ(pik.PikWidth(), 5000);
  EXPECT_EQ(pik.PikTitle(), u"");
  EXPECT_EQ(pik.PikSQL(), u"");
  EXPECT_EQ(pik.Caption(), u"");
  EXPECT_TRUE(site.notices.empty());
}

// A setter does not compare with the old value: setting the same title twice gives two notices,
// and a clamped or empty value gives one like any other.
TEST_F(Properties, EverySetterCallNotifiesOnceAtItsEnd) {
  pik.PikTitle(u"Same");
  pik.PikTitle(u"Same");
  pik.PikHeight(1);  // clamped
  pik.PikWidth(7000);
  pik.PikSQL(u"SELECT 1");
  pik.Caption(u"");
  EXPECT_EQ(site.notices,
            (std::vector<std::string>{"PikTitle", "PikTitle", "PikHeight", "PikWidth", "PikSQL", "Caption"}));
}

// A site that reads the control's value when the notice arrives.
struct WatchingSite : headless::Site {
  using Site::Site;
  // The base class records the notice first; then the control is read while its setter is still
  // running, so `seen` holds what a listener would get at that very moment.
  void PropertyChanged(std::string_view name) override {
    Site::PropertyChanged(name);
    seen.push_back(std::string(name) + "=" + read(name));
  }
  // Must be set before the first setter call, since calling an empty std::function throws.
  std::function<std::string(std::string_view)> read;
  std::vector<std::string> seen;
};

TEST(PropertyNotices, ComeOnceTheValueIsStoredAndTheFaceIsFitted) {
  sqlite::DataAccess data;
  headless::Host host{data};
  WatchingSite site{control::PikFaceDesign()};
  control::Pik pik{host, site};
  headless::Face& face = *site.FaceOf();
  // Assigned only now because it captures pik and face, which need the site to exist first. That
  // is early enough, as building the control raises no notice.
  site.read = [&](std::string_view name) -> std::string {
    if (name == "PikTitle") return U(pik.PikTitle());
    if (name == "PikSQL") return U(pik.PikSQL());
    if (name == "PikHeight") return std::to_string(pik.PikHeight());
    if (name == "PikWidth") return std::to_string(pik.PikWidth());
    // Reached for Caption. The casts to int keep decimals out of the text, so the size reads 900 x
    // 195.
    return U(pik.Caption()) + " | " + U(face.FindLabel("lblPik")->Caption()) + " | " +
           std::to_string(static_cast<int>(face.Width())) + " x " +
           std::to_string(static_cast<int>(face.Height()));
  };
  // In the expected list, height 1 already shows as 5000 when its notice arrives, and the
  // caption's notice finds both the label text and the face size up to date.
  pik.PikTitle(u"T");
  pik.PikSQL(u"S");
  pik.PikHeight(1);
  pik.PikWidth(9000);
  pik.Caption(u"Items");
  EXPECT_EQ(site.seen, (std::vector<std::string>{"PikTitle=T", "PikSQL=S", "PikHeight=5000", "PikWidth=9000",
                                                 "Caption=Items | PIK: Items | 900 x 195"}));
}

TEST_F(Properties, CaptionSetsTheLabelThenPlacesItThenFitsTheControl) {
  headless::Face& face = *site.FaceOf();
  face.events = nullptr;  // only the setter's own steps, without the resizes they raise
  // Drops the steps recorded while the control was being placed. The order checked below matters:
  // the label's size follows its text, so the face can be fitted only after the caption is set.
  face.steps.clear();
  pik.Caption(u"Items");
  EXPECT_EQ(face.steps,
            (std::vector<std::string>{"lblPik.Caption", "lblPik.Top", "lblPik.Left", "Height", "Width"}));
}

TEST_F(Properties, NeverChangedControlWritesItsValuesWithTheirDefaults) {
  headless::Bag bag;
  pik.WriteProperties(bag);
  using W = headless::Bag::Write;
  // Each entry is name, value, default. The title is the one whose initial value, empty, differs
  // from its default; the width's default of 5000 is below the setter's lower bound.
  EXPECT_EQ(bag.writes, (std::vector<W>{{"PikSQL", rt::Text(), rt::Text()},
                                        {"PikHeight", rt::Int16{5000}, rt::Int16{5000}},
                                        {"PikWidth", rt::Int16{5000}, rt::Int16{5000}},
                                        {"PikTitle", rt::Text(), rt::Text(u"Select from List")},
                                        {"Caption", rt::Text(), rt::Text()}}));
}

TEST_F(Properties, ChangedControlRoundTripsThroughTheBag) {
  pik.PikSQL(u"SELECT code FROM items");
  // 6000 and 9000 lie inside their ranges, so the setters keep them and the bag carries exactly
  // these numbers.
  pik.PikHeight(6000);
  pik.PikWidth(9000);
  pik.PikTitle(u"Choose");
  pik.Caption(u"Items");
  headless::Bag bag;
  pik.WriteProperties(bag);

  // The copy gets a site of its own, so its notices are not mixed with those the setters above
  // raised on the first one.
  headless::Site other{control::PikFaceDesign()};
  control::Pik copy(host, other);
  copy.ReadProperties(bag);
  EXPECT_EQ(copy.PikSQL(), u"SELECT code FROM items");
  EXPECT_EQ(copy.PikHeight(), 6000);
  EXPECT_EQ(copy.PikWidth(), 9000);
  EXPECT_EQ(copy.PikTitle(), u"Choose");
  EXPECT_EQ(copy.Caption(), u"Items");
  EXPECT_EQ(other.FaceOf()->FindLabel("lblPik")->Caption(), u"PIK: Items");
  // The entries are read in the order they are written; the tests of a failing read depend on it.
  EXPECT_EQ(bag.reads, (std::vector<std::string>{"PikSQL", "PikHeight", "PikWidth", "PikTitle", "Caption"}));
  // Only the caption goes through its setter.
  EXPECT_EQ(other.notices, (std::vector<std::string>{"Caption"}));
}

// Reading an empty bag is not the same as leaving a new control alone: the title turns from empty
// into its default, and the label from the designed "PIK" into "PIK: ", because the caption goes
// through its setter even when no entry is stored.
TEST_F(Properties, EmptyBagGivesTheDefaults) {
  headless::Bag bag;
  pik.ReadProperties(bag);
  EXPECT_EQ(pik.PikSQL(), u"");
  EXPECT_EQ(pik.PikHeight(), 5000);
  EXPECT_EQ(pik.PikWidth(), 5000);
  EXPECT_EQ(pik.PikTitle(), u"Select from List");
  EXPECT_EQ(site.FaceOf()->FindLabel("lblPik")->Caption(), u"PIK: ");
}

// Through the setters these values would become 7000 and 5000. Reading keeps 5000 and 100.
TEST_F(Properties, StoredSizesAreTakenUnclamped) {
  headless::Bag bag;
  bag.values["PikWidth"] = rt::Int16{5000};
  bag.values["PikHeight"] = rt::Text(u"100");  // a text that is a number converts
  pik.ReadProperties(bag);
  EXPECT_EQ(pik.PikWidth(), 5000);
  EXPECT_EQ(pik.PikHeight(), 100);
}

// Text that is no number, empty text included, gives error 13. A number outside the 16-bit range
// of -32768..32767, such as 40000 or -40000, gives error 6.
TEST_F(Properties, BadStoredSizeStopsTheReadAtItsEntry) {
  struct Case {
    const char* name;
    const char* key;
    rt::Variant value;
    int error;
    bool widthRead;
  } cases[] = {
      {"height no number", "PikHeight", rt::Text(u"tall"), 13, false},
      {"height empty text", "PikHeight", rt::Text(), 13, false},
      {"height out of range", "PikHeight", std::int32_t{40000}, 6, false},
      {"width no number", "PikWidth", rt::Text(u"wide"), 13, false},
      {"width out of range", "PikWidth", rt::Text(u"-40000"), 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new control for each case, so that values applied before one failure cannot show up in the
    // next.
    headless::Site s{control::PikFaceDesign()};
    control::Pik p(host, s);
    headless::Bag bag;
    bag.values = {{"PikSQL", rt::Text(u"SELECT 1")},
                  {"PikHeight", rt::Int16{6000}},
                  {"PikWidth", rt::Int16{9000}},
                  {"PikTitle", rt::Text(u"T")},
                  {"Caption", rt::Text(u"C")}};
    // Replaces one good entry and leaves the other four valid, so the error can come only from
    // this one.
    bag.values[c.key] = c.value;
    EXPECT_EQ(ErrorOf([&] { p.ReadProperties(bag); }), c.error);
    EXPECT_EQ(p.PikSQL(), u"SELECT 1");  // before the bad entry: applied
    // The height is read before the width, so it has been applied only when the width is the bad
    // entry.
    if (std::string(c.key) == "PikWidth") {
      EXPECT_EQ(p.PikHeight(), 6000);
    }
    // 5000 is the value from construction; the stored 9000 was replaced or never reached.
    EXPECT_EQ(p.PikWidth(), 5000);  // the bad entry or after it: not
    EXPECT_EQ(p.PikTitle(), u"");
    EXPECT_EQ(p.Caption(), u"");
    // The caption is read last and is the only entry that notifies, so a read that stops earlier
    // stays silent.
    EXPECT_TRUE(s.notices.empty());
  }
}

TEST_F(Properties, FaceFitsTheControlToItsLabel) {
  headless::Face& face = *site.FaceOf();
  headless::Label& label = *face.FindLabel("lblPik");
  // As placed: the designed label and size.
  EXPECT_EQ(label.Caption(), u"PIK");
  // The designed label sits away from the corner and the face is larger than it; both change at
  // the first resize.
  EXPECT_EQ(label.Left(), 45);
  EXPECT_EQ(label.Top(), 105);
  EXPECT_EQ(face.Width(), 1050);
  EXPECT_EQ(face.Height(), 465);
  EXPECT_EQ(face.design.backColor, 0xFFFF80u);

  // The designer's first resize moves the label to the corner and fits.
  site.SetExtent(1200, 500);
  EXPECT_EQ(label.Left(), 0);
  EXPECT_EQ(label.Top(), 0);
  EXPECT_EQ(face.Width(), 315);
  EXPECT_EQ(face.Height(), 195);
  EXPECT_TRUE(site.notices.empty());  // a resize is no property change

  struct Case {
    const char16_t* caption;
    const char16_t* shown;
  } cases[] = {
      {u"", u"PIK: "},
      {u"Customers of the northern region", u"PIK: Customers of the northern region"},
      {u"two\nlines", u"PIK: two\nlines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::ToUtf8(c.caption));
    pik.Caption(c.caption);
    EXPECT_EQ(label.Caption(), c.shown);
    EXPECT_EQ(label.Left(), 0);
    EXPECT_EQ(label.Top(), 0);
    EXPECT_GT(label.Width(), 0);
    EXPECT_EQ(face.Width(), label.Width());
    EXPECT_EQ(face.Height(), label.Height());
  }
  // Relies on the two-line caption being the last case, since the label still holds that text
  // here.
  EXPECT_EQ(label.Height(), 2 * headless::kLineHeight);  // the two-line caption
}

// Follows a size that bypassed the clamp all the way to the dialog. The setter would have turned
// -100 into 5000; the bag lets it through, and the dialog raises error 380 when it is shown.
TEST_F(Properties, StoredHeightTheDialogRefusesEndsTheCycleWithItsMessage) {
  auto db = sqlite::Connection::OpenMemory();
  db->Execute("CREATE TABLE t(a); INSERT INTO t VALUES ('x');");
  headless::Bag bag;
  bag.values["PikHeight"] = rt::Int16{-100};
  bag.values["PikSQL"] = rt::Text(u"SELECT a FROM t");
  pik.ReadProperties(bag);
  pik.ActiveConnection(db);
  pik.AddHeader(0, u"A", 900);
  EXPECT_EQ(pik.ShowPik(), rt::False);
  // The failed cycle looks like a cancelled one to the caller: ShowPik gives False and Cancel is
  // True. The single message is what tells them apart.
  EXPECT_EQ(pik.Cancel(), rt::True);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].prompt, u"380-Invalid property value");
  EXPECT_EQ(host.Messages()[0].style, 0);
  // The shared dialog must not stay loaded after the error, or the next cycle would start with its
  // leftovers.
  EXPECT_FALSE(dialog::FrmPik::Shared(host).IsLoaded());
}

// With no face there is no label to set or fit, yet the setter still has to store the caption and
// notify.
TEST_F(Properties, RunTimeSiteHasNoFace) {
  headless::Site runtime;
  control::Pik p(host, runtime);
  p.Caption(u"unseen");
  EXPECT_EQ(p.Caption(), u"unseen");
  EXPECT_EQ(runtime.notices, (std::vector<std::string>{"Caption"}));
}

}  // namespace
}  // namespace pik_test
