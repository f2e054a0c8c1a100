// The design-time property page of the picker control: four boxes for the
// title, the query, the height and the width of the first selected control.
#pragma once

#include "host/control_host.h"

namespace proppage {

class PropPik : public host::PropertyPage {
 public:
  const host::FormDesign& Design() const override;
  void Change(std::string_view textBox) override;
  void SelectionChanged() override;
  void ApplyChanges() override;
};

const host::FormDesign& PropPikDesign();

}  // namespace proppage
