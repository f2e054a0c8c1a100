// Position and size kept in fields, for any control interface that derives
// from host::ControlGeometry; a negative size is refused with error 380.
#pragma once

#include "host/geometry.h"
#include "runtime/rt.h"

namespace platform {

template <class Interface>
class WithGeometry : public Interface {
 public:
  WithGeometry(float l, float t, float w, float h) : left_(l), top_(t), width_(w), height_(h) {}
  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetLeft(float v) override { left_ = v; }
  void SetTop(float v) override { top_ = v; }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    width_ = v;
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    height_ = v;
  }

 private:
  float left_, top_, width_, height_;
};

using Geometry = WithGeometry<host::ControlGeometry>;

}  // namespace platform
