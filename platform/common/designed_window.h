// A form's window built from its design with lists and buttons of a
// binding's own kinds: the outer and inner sizes around a fixed frame, the
// controls by name, the tab order and the focus.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/control_host.h"

namespace platform {

// The fixed frame around the inner area, twips.
struct Frame {
  float side;    // each of the left and right borders
  float top;     // the caption bar with the top border
  float bottom;  // the bottom border
};

template <class ListT, class ButtonT>
class DesignedWindow : public host::Window {
 public:
  DesignedWindow(const host::FormDesign& design, Frame frame)
      : frame_(frame),
        width_(design.clientWidth + 2 * frame.side),
        height_(design.clientHeight + frame.top + frame.bottom),
        caption_(design.caption) {
    std::vector<std::pair<int, std::string>> tabs;
    for (const host::ControlDesign& c : design.controls) {
      if (c.kind == host::ControlKind::kCommandButton) buttons_.push_back(std::make_unique<ButtonT>(c));
      else if (c.kind == host::ControlKind::kListView) lists_.push_back(std::make_unique<ListT>(c));
      else continue;  // labels and text boxes belong to other surfaces
      tabs.emplace_back(c.tabIndex, c.name);
    }
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& t : tabs) tabs_.push_back(t.second);
    if (!tabs_.empty()) focus = tabs_.front();
  }

  float Width() const override { return width_; }
  float Height() const override { return height_; }
  void SetWidth(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    width_ = v;
  }
  void SetHeight(float v) override {
    if (v < 0) rt::Raise(rt::err::kInvalidPropertyValue);
    height_ = v;
  }
  float ScaleWidth() const override { return std::max(0.0f, width_ - 2 * frame_.side); }
  float ScaleHeight() const override { return std::max(0.0f, height_ - frame_.top - frame_.bottom); }
  void SetCaption(const rt::Text& caption) override { caption_ = caption; }
  host::ControlGeometry& Control(std::string_view name) override {
    if (ButtonT* b = FindButton(name)) return *b;
    if (ListT* l = FindList(name)) return *l;
    rt::Raise(rt::err::kObjectNotSet);
  }
  host::ListView& List(std::string_view name) override {
    if (ListT* l = FindList(name)) return *l;
    rt::Raise(rt::err::kObjectNotSet);
  }
  void Hide() override { visible_ = false; }

  const rt::Text& Caption() const { return caption_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  ListT* FindList(std::string_view name) const {
    for (const auto& l : lists_)
      if (l->design.name == name) return l.get();
    return nullptr;
  }
  ButtonT* FindButton(std::string_view name) const {
    for (const auto& b : buttons_)
      if (b->design.name == name) return b.get();
    return nullptr;
  }
  // The first button in tab order marked Default (or, with false, Cancel).
  ButtonT* MarkedButton(bool isDefault) const {
    for (const std::string& name : tabs_)
      if (ButtonT* b = FindButton(name))
        if (isDefault ? b->design.isDefault : b->design.isCancel) return b;
    return nullptr;
  }
  // Controls that take the focus, in tab order.
  const std::vector<std::string>& TabOrder() const { return tabs_; }
  std::string focus;

 private:
  Frame frame_;
  float width_, height_;
  rt::Text caption_;
  bool visible_ = false;
  std::vector<std::unique_ptr<ButtonT>> buttons_;
  std::vector<std::unique_ptr<ListT>> lists_;
  std::vector<std::string> tabs_;
};

}  // namespace platform
