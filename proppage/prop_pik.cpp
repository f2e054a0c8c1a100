#include "proppage/prop_pik.h"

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
    auto box = [](const char* name, float l, float t, float w, float h, int tab, bool multiLine) {
      host::ControlDesign c{K::kTextBox, name, l, t, w, h};
      c.tabIndex = tab;
      c.multiLine = multiLine;
      return c;
    };
    d.controls = {
        label("Label1", u"PIK Title:", 120, 225, 705, 195, 7),
        box("txtPikTitle", 1080, 150, 4605, 285, 6, false),
        label("lblPikSQL", u"PIK SQL:", 120, 480, 720, 165, 0),
        box("txtPikSQL", 1080, 480, 4605, 525, 1, true),
        label("lblPikHeigth", u"PIK Heigth:", 120, 1080, 870, 195, 2),
        box("txtPikHeigth", 1080, 1080, 1125, 285, 3, false),
        label("lblPikWidth", u"PIK Width:", 120, 1440, 825, 195, 4),
        box("txtPikWidth", 1080, 1440, 1140, 285, 5, false),
    };
    return d;
  }();
  return design;
}

const host::FormDesign& PropPik::Design() const { return PropPikDesign(); }

void PropPik::txtPikTitle_Change() { Host().SetChanged(rt::True); }
void PropPik::txtPikWidth_Change() { Host().SetChanged(rt::True); }
void PropPik::txtPikHeigth_Change() { Host().SetChanged(rt::True); }
void PropPik::txtPikSQL_Change() { Host().SetChanged(rt::True); }

void PropPik::Change(std::string_view box) {
  if (box == "txtPikTitle") txtPikTitle_Change();
  else if (box == "txtPikWidth") txtPikWidth_Change();
  else if (box == "txtPikHeigth") txtPikHeigth_Change();
  else if (box == "txtPikSQL") txtPikSQL_Change();
}

// Each step asks the host for the first selected control anew, and reaches
// it by name only: the page never depends on the control's type.
void PropPik::SelectionChanged() {
  Box("txtPikWidth").SetText(rt::CStr(Host().SelectedControls(0).GetProperty("PikWidth")));
  Box("txtPikHeigth").SetText(rt::CStr(Host().SelectedControls(0).GetProperty("PikHeight")));
  Box("txtPikSQL").SetText(rt::CStr(Host().SelectedControls(0).GetProperty("PikSQL")));
  Box("txtPikTitle").SetText(rt::CStr(Host().SelectedControls(0).GetProperty("PikTitle")));
}

// Every value goes as text; the control's own write converts and clamps.
void PropPik::ApplyChanges() {
  rt::Text t = Box("txtPikWidth").Text();
  Host().SelectedControls(0).SetProperty("PikWidth", t);
  t = Box("txtPikHeigth").Text();
  Host().SelectedControls(0).SetProperty("PikHeight", t);
  t = Box("txtPikSQL").Text();
  Host().SelectedControls(0).SetProperty("PikSQL", t);
  t = Box("txtPikTitle").Text();
  Host().SelectedControls(0).SetProperty("PikTitle", t);
}

}  // namespace proppage
