// An automation object reached as the property page reaches the control it
// edits: properties read and written by name through IDispatch (the name
// looked up with GetIDsOfNames on every access, the value passed as given).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "host/control_host.h"
#include "platform/win32/com_ptr.h"

namespace win32 {

class DispatchByName : public host::NamedObject {
 public:
  explicit DispatchByName(ComPtr<IDispatch> object) : object_(std::move(object)) {}

  // A failure is raised as the core's error: the object's own number and
  // description, or the automation code's (an unknown name among them).
  rt::Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const rt::Variant& value) override;

  IDispatch* Object() const { return object_.Get(); }

 private:
  DISPID IdOf(std::string_view name) const;
  ComPtr<IDispatch> object_;
};

}  // namespace win32
