// The whole-screen mode's output: a frame copied onto ncurses's screen,
// whose refresh then puts out only what changed. Frame lines come from the
// terminal's own line set.
#pragma once

#include "platform/terminal/canvas.h"

namespace terminal {

void CopyToCurses(const Canvas& frame);

}  // namespace terminal
