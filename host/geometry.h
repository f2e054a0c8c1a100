// Position and size of a control on its form, in twips, single precision.
#pragma once

#include "runtime/export.h"

namespace host {

class PIK_API ControlGeometry {
 public:
  virtual ~ControlGeometry() = default;
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void SetLeft(float v) = 0;
  virtual void SetTop(float v) = 0;
  virtual void SetWidth(float v) = 0;
  virtual void SetHeight(float v) = 0;
};

}  // namespace host
