/*
 * Looks a name up in the stored property table first and reaches the control through its StoredId;
 * matching is exact, case included.
 */
#include "control/pik_automation.h"

namespace control {

namespace {
[[noreturn]] void NoSuchMember() {
  throw rt::Error(kErrNoSuchMember, u"Object doesn't support this property or method");
}
}  // namespace

rt::Variant PikByName::GetProperty(std::string_view name) {
  if (const StoredProperty* p = FindStored(name)) return pik_.StoredValue(IdOf(*p));
  if (name == "Cancel") return pik_.Cancel();
  if (name == "EmptyList") return pik_.EmptyList();
  NoSuchMember();
}

// Cancel and EmptyList are read-only: setting either ends in error 438.
void PikByName::SetProperty(std::string_view name, const rt::Variant& value) {
  if (const StoredProperty* p = FindStored(name)) return pik_.SetStoredValue(IdOf(*p), value);
  NoSuchMember();
}

}  // namespace control
