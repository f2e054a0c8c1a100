// The control's place in its container, as the core sees it: the face it
// draws on and the property-changed notices, which mark the control dirty
// and reach the container's property-notify sinks by dispatch id.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>

#include "dispids.h"
#include "control/pik.h"
#include "host/control_host.h"
#include "platform/win32/face.h"

namespace pik {

class ContainerSite : public host::ControlSite {
 public:
  explicit ContainerSite(std::function<void(DISPID)> changed) : changed_(std::move(changed)) {}

  void PropertyChanged(std::string_view name) override {
    dirty_ = true;
    changed_(DispIdOfProperty(name));
  }
  // The face is kept in both modes, so that a container that switches to
  // design mode shows what the properties say; it is drawn only there.
  host::Face* GetFace() override { return &face_; }
  void Attach(host::ControlEvents& events) override { face_.Attach(&events); }

  win32::Face& Face() { return face_; }
  const win32::Face& Face() const { return face_; }
  bool Dirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }

 private:
  std::function<void(DISPID)> changed_;
  win32::Face face_{control::PikFaceDesign()};
  bool dirty_ = false;
};

}  // namespace pik
