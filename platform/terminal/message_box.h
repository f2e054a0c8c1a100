// A message box: the prompt broken into lines in a framed box with the
// host's title, the critical mark "(X)" for style 16, and one OK button
// that Enter, Esc, Space, O, a click or the close box press.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/draw.h"
#include "platform/terminal/input.h"

namespace terminal {

// A prompt broken into lines of at most `width` cells, at blanks where it
// can; line breaks in it (CR, LF, CR LF) stay.
std::vector<rt::Text> Wrap(const rt::Text& prompt, int width);

class MessageBox {
 public:
  MessageBox(rt::Text prompt, rt::Int16 style) : prompt_(std::move(prompt)), style_(style) {}

  void Draw(const rt::Text& title);
  // Acts on one input; true once the box is answered.
  bool Take(const Input& in);

 private:
  rt::Text prompt_;
  rt::Int16 style_;
  Rect outer_, button_, closeBox_;
  enum class Pressed { kNothing, kOk, kClose } pressed_ = Pressed::kNothing;
};

}  // namespace terminal
