#include "proppage/prop_pik.h"

#include "control/stored_properties.h"

namespace proppage {

const host::FormDesign& PropPikDesign() {
  static const host::FormDesign design = [] {
    using K = host::ControlKind;
    host::FormDesign d;
    d.caption = u"PIK Properties";
    d.clientWidth = 5925;
    d.clientHeight = 2070;
    auto label = [](const char* name, const char16_t* caption, float l, float t, float w, float h, int tab) {
      host::ControlDesign c{K::kLabel, name, l, t, w, h, caption};
      c.tabIndex = tab;
      return c;
    };
    // Each box is named by the table entry of the property it edits.
    auto box = [](control::StoredId id, float l, float t, float w, float h, int tab, bool multiLine) {
      host::ControlDesign c{K::kTextBox, std::string(control::Stored(id).pageBox), l, t, w, h};
      c.tabIndex = tab;
      c.multiLine = multiLine;
      return c;
    };
    d.controls = {
        label("Label1", u"PIK Title:", 120, 225, 705, 195, 7),
        box(control::StoredId::kPikTitle, 1080, 150, 4605, 285, 6, false),
        label("lblPikSQL", u"PIK SQL:", 120, 480, 720, 165, 0),
        box(control::StoredId::kPikSQL, 1080, 480, 4605, 525, 1, true),
        label("lblPikHeigth", u"PIK Heigth:", 120, 1080, 870, 195, 2),
        box(control::StoredId::kPikHeight, 1080, 1080, 1125, 285, 3, false),
        label("lblPikWidth", u"PIK Width:", 120, 1440, 825, 195, 4),
        box(control::StoredId::kPikWidth, 1080, 1440, 1140, 285, 5, false),
    };
    return d;
  }();
  return design;
}

const host::FormDesign& PropPik::Design() const { return PropPikDesign(); }

// Any box the page edits a property in marks the page changed.
void PropPik::Change(std::string_view box) {
  for (const control::StoredProperty* p : control::kPageOrder)
    if (p->pageBox == box) return Host().SetChanged(rt::True);
}

// Each step asks the host for the first selected control anew, and reaches
// it by name only: the page never depends on the control's type.
void PropPik::SelectionChanged() {
  for (const control::StoredProperty* p : control::kPageOrder)
    Box(p->pageBox).SetText(rt::CStr(Host().SelectedControls(0).GetProperty(p->name)));
}

// Every value goes as text; the control's own write converts and clamps.
void PropPik::ApplyChanges() {
  for (const control::StoredProperty* p : control::kPageOrder) {
    rt::Text t = Box(p->pageBox).Text();
    Host().SelectedControls(0).SetProperty(p->name, t);
  }
}

}  // namespace proppage
