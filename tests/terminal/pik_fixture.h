// What the tests of the pik program in tmux share: a database of their
// own, the program's command lines, and looks at the screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/terminal/tmux_terminal.h"

namespace pik_term {

// A database of the test program's own, made on first use: fruit (5 rows,
// a padded name, a null), odd (quotes, a tab, a backslash, wide text),
// no_rows, many (200 rows).
const std::string& DbPath();
// The folder it is in, for the tests' own files.
const std::string& DbDir();

// The pik program with `args`.
std::vector<std::string> Pik(std::vector<std::string> args);
// The fruit list with four visible columns, and more arguments.
std::vector<std::string> Fruit(std::vector<std::string> more = {});
// The 200 rows of many in a dialog 5000 twips high: 16 rows at a time.
std::vector<std::string> Many();
// `script` run by sh with the pik program as $0, for pipes into it.
std::vector<std::string> PikInShell(const std::string& script);

// One record more than the control's 16-bit counters allow.
inline constexpr char kOverflowingQuery[] =
    "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 32769) SELECT i FROM k";

inline constexpr char kAppleRow[] = "A1\tApple\tpome\t0.5\n";

// Waits until the screen shows `text`; a failure of the test if it never does.
std::string See(const Terminal& t, std::string_view text, bool styled = false);
// Waits until the screen shows `text`; a fatal failure of the test if not.
void Shown(const Terminal& t, const std::string& text);
// The terminal is as it was before pik: its normal screen with what was
// there, the cursor shown, no keypad or mouse modes, the same tty modes.
void ExpectRestored(const Terminal& t, const std::string& leftover);
// The process that the pane's shell runs: pik.
pid_t PikPid(const Terminal& t);
// Waits until pik has ended, looking at the screen all the while: true when
// it never showed a dialog's frame.
bool EndedWithoutDialog(const Terminal& t);

}  // namespace pik_term
