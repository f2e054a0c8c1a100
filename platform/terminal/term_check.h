// Whether a terminal type is known, asked of terminfo without any output.
// Kept apart because <term.h> defines macros with everyday names.
#pragma once

#include <string>

namespace terminal {

// Empty when `term` (or $TERM when empty) is usable on descriptor `fd`;
// otherwise what is wrong, in a few words.
std::string CheckTerminalType(const std::string& term, int fd);

}  // namespace terminal
