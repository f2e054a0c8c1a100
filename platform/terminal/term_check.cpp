#include "platform/terminal/term_check.h"

#include <cstdlib>

#include <curses.h>
#include <term.h>

namespace terminal {

std::string CheckTerminalType(const std::string& term, int fd) {
  const char* name = term.empty() ? std::getenv("TERM") : term.c_str();
  if (name == nullptr || *name == '\0') return "TERM is not set";
  int err = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(name), fd, &err) != OK) {
    set_curterm(saved);
    return err == 0 ? std::string("unknown terminal type ") + name
                    : std::string("no terminfo database to describe ") + name;
  }
  // A dialog is drawn by moving the cursor about; a terminal that cannot
  // (TERM=dumb) would show a garbled screen.
  const char* move = tigetstr(const_cast<char*>("cup"));
  const bool canMove = move != nullptr && move != reinterpret_cast<char*>(-1);
  // Only the answer was wanted; the screen made later loads its own.
  TERMINAL* probe = set_curterm(saved);
  del_curterm(probe);
  if (!canMove) return std::string("the terminal type ") + name + " cannot move the cursor";
  return {};
}

}  // namespace terminal
