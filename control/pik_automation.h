// The control's properties reached by name, as an automation client (the
// property page, a script) reaches them: values come and go as variants and
// are converted to the property's type on the way in.
#pragma once

#include "control/pik.h"

namespace control {

class PikByName : public host::NamedObject {
 public:
  explicit PikByName(Pik& pik) : pik_(pik) {}
  // Error 438 for a name the control does not have.
  rt::Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const rt::Variant& value) override;
  Pik& Control() { return pik_; }

 private:
  Pik& pik_;
};

inline constexpr std::int32_t kErrNoSuchMember = 438;

}  // namespace control
