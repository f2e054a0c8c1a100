// The control's face on Windows: the surface a designer shows, built from
// the control's FaceDesign, with labels that size themselves to their
// caption in the screen's real font metrics, drawn into any device context.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "host/control_host.h"
#include "platform/common/geometry.h"

namespace win32 {

class FaceLabel : public platform::WithGeometry<host::Label> {
 public:
  FaceLabel(const host::LabelDesign& design, std::function<void()> changed);
  rt::Text Caption() const override { return caption_; }
  // Sizes the label to the caption's lines when it sizes itself.
  void SetCaption(const rt::Text& caption) override;
  void SetLeft(float v) override;
  void SetTop(float v) override;
  void SetWidth(float v) override;
  void SetHeight(float v) override;

  const host::LabelDesign& Design() const { return design_; }
  // Height of one line of the caption, twips.
  float LineHeight() const { return lineHeight_; }

 private:
  host::LabelDesign design_;
  rt::Text caption_;
  float lineHeight_ = 0;
  std::function<void()> changed_;
};

class Face : public host::Face {
 public:
  explicit Face(const host::FaceDesign& design);

  host::Label& FaceLabel(std::string_view name) override;
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  // A change raises Resize on the attached control; the same size does not.
  void SetWidth(float v) override;
  void SetHeight(float v) override;

  // The size the container gives, both sides at once: one Resize when
  // either really changed.
  void SetExtent(float width, float height);
  void Attach(host::ControlEvents* events) { events_ = events; }

  // Counts every change of the face, so that the owner can tell whether a
  // call changed what is drawn.
  unsigned Revision() const { return revision_; }

  // Draws the face into `bounds` of `dc`, the face's size mapped onto the
  // rectangle: the background, then each label with its caption.
  void Draw(HDC dc, const RECT& bounds) const;

 private:
  void Changed() { ++revision_; }

  host::FaceDesign design_;
  float width_, height_;
  std::vector<std::unique_ptr<win32::FaceLabel>> labels_;
  host::ControlEvents* events_ = nullptr;
  unsigned revision_ = 0;
};

}  // namespace win32
