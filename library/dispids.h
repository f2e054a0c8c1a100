// The dispatch ids of _PIK's members, as the type library gives them: the
// methods and run-time properties here, the stored properties' in their
// table (control/stored_properties.h). tests/stored_properties_test.cpp
// checks both against pik.idl.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string_view>

#include "control/stored_properties.h"

namespace pik {

enum : DISPID {
  kActiveConnection = 0x60030007,
  kEmptyList = 0x68030006,
  kCancel = 0x68030003,
  kAddHeader = 0x60030008,
  kSelectedText = 0x60030009,
  kShowPik = 0x6003000a,
};

// The property-changed notices carry the property's name; a container is
// told its dispatch id. DISPID_UNKNOWN for a name that is no property.
inline DISPID DispIdOfProperty(std::string_view name) {
  const control::StoredProperty* p = control::FindStored(name);
  return p ? p->dispId : DISPID_UNKNOWN;
}

}  // namespace pik
