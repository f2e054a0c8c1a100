#include "control/pik_automation.h"

namespace control {

namespace {
[[noreturn]] void NoSuchMember() {
  throw rt::Error(kErrNoSuchMember, u"Object doesn't support this property or method");
}
}  // namespace

rt::Variant PikByName::GetProperty(std::string_view name) {
  if (name == "PikTitle") return pik_.PikTitle();
  if (name == "PikSQL") return pik_.PikSQL();
  if (name == "PikHeight") return pik_.PikHeight();
  if (name == "PikWidth") return pik_.PikWidth();
  if (name == "Caption") return pik_.Caption();
  if (name == "Cancel") return pik_.Cancel();
  if (name == "EmptyList") return pik_.EmptyList();
  NoSuchMember();
}

void PikByName::SetProperty(std::string_view name, const rt::Variant& value) {
  if (name == "PikTitle") return pik_.PikTitle(rt::CStr(value));
  if (name == "PikSQL") return pik_.PikSQL(rt::CStr(value));
  if (name == "PikHeight") return pik_.PikHeight(rt::CInt16(value));
  if (name == "PikWidth") return pik_.PikWidth(rt::CInt16(value));
  if (name == "Caption") return pik_.Caption(rt::CStr(value));
  NoSuchMember();
}

}  // namespace control
