// A real terminal for driving the pik program: a tmux server of the test's
// own (private socket), one pane of a given size that runs pik from a small
// shell script, keys and mouse reports typed into it, and its screen read
// back. The script notes pik's exit status, its output and the terminal
// modes before and after, then keeps the pane open for a last look.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pik_term {

struct Result {
  int status = -1;  // pik's exit status; 128 + n for signal n
  std::string out, err;
};

// Runs a program to its end with stdin from /dev/null and no controlling
// terminal (a session of its own); returns its status and output.
Result RunDetached(const std::vector<std::string>& argv);

class Terminal {
 public:
  // With `jobControl` the script's shell runs pik as a job of its own, as
  // an interactive shell does: Ctrl+Z stops it, the script says
  // "PIK-STOPPED", and a line typed then brings it back (fg).
  Terminal(const std::vector<std::string>& pikArgs, int cols = 80, int rows = 24, bool jobControl = false);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The pane's text, one line per row.
  std::string Screen() const;
  // The lines scrolled off the top of the pane and then its screen.
  std::string History() const;
  // Waits, a bounded time, until the screen shows `text` and has settled
  // (two looks in a row alike); returns the last screen seen and sets
  // `found`.
  // With `styled`, the screen with its attributes as escape sequences.
  std::string WaitFor(std::string_view text, bool* found = nullptr, bool styled = false) const;
  std::string Styled() const;
  // Waits until pik has ended; the status, standard output and error.
  Result Wait() const;
  bool Ended() const;

  // tmux key names ("Enter", "Down", "M-c", "BTab", ...) or literal text.
  void Keys(const std::vector<std::string>& keys) const;
  void Literal(const std::string& text) const;
  // Pasted as the terminal pastes its buffer: with `bracketed`, in the
  // marks of a bracketed paste when the program asked for them.
  void Paste(const std::string& text, bool bracketed) const;
  // Left clicks at a cell (0-based), as SGR reports or, with `x10`, in the
  // older encoding of terminals without them.
  void Click(int x, int y, int times = 1, bool x10 = false) const;
  void Wheel(int x, int y, bool down) const;
  // A left press at one cell, moves with the button held through the cells
  // `path`, and the release at the last (SGR reports).
  void Drag(int x, int y, const std::vector<std::pair<int, int>>& path) const;
  void Resize(int cols, int rows) const;

  // A tmux format of the pane, such as "#{alternate_on}".
  std::string Format(const std::string& format) const;
  // Terminal modes (stty -g) noted before and after pik ran.
  std::string SttyBefore() const;
  std::string SttyAfter() const;

  const std::string& Dir() const { return dir_; }

 private:
  std::string Tmux(const std::vector<std::string>& args) const;
  void SendBytes(const std::string& bytes) const;
  std::string dir_;
  std::string socket_;
};

// Where `text` first shows on a screen: column (in cells) and row, or
// {-1, -1}. Characters count one cell each.
struct Cell {
  int x = -1, y = -1;
};
Cell Find(const std::string& screen, std::string_view text);
// The screen's row y.
std::string Row(const std::string& screen, int y);

}  // namespace pik_term
