// The dispatch ids of _PIK's members, as the type library gives them, and
// the id of a stored property by its name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string_view>

namespace pik {

enum : DISPID {
  kActiveConnection = 0x60030007,
  kEmptyList = 0x68030006,
  kPikTitle = 0x68030005,
  kPikSQL = 0x68030004,
  kCancel = 0x68030003,
  kPikHeight = 0x68030002,
  kPikWidth = 0x68030001,
  kCaption = 0x68030000,
  kAddHeader = 0x60030008,
  kSelectedText = 0x60030009,
  kShowPik = 0x6003000a,
};

// The property-changed notices carry the property's name; a container is
// told its dispatch id. DISPID_UNKNOWN for a name that is no property.
inline DISPID DispIdOfProperty(std::string_view name) {
  if (name == "PikTitle") return kPikTitle;
  if (name == "PikSQL") return kPikSQL;
  if (name == "PikHeight") return kPikHeight;
  if (name == "PikWidth") return kPikWidth;
  if (name == "Caption") return kCaption;
  return DISPID_UNKNOWN;
}

}  // namespace pik
