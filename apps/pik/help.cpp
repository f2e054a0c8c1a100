#include "apps/pik/help.h"

namespace pik_app {

const char kHelpText[] = R"(Usage:
  pik --db FILE --sql QUERY [--title TEXT] [--height SIZE] [--width SIZE]
      [--header TEXT:WIDTH]... [--json]
  pik --demo [--json]
  pik --help

Runs QUERY on the SQLite database FILE and shows its rows in a pick dialog
on the terminal (/dev/tty), so that standard output stays free:
value=$(pik ...) works. The chosen row is printed on standard output: the
text of every column, from the first to the last, blanks around each text
removed, separated by tabs on one line; with --json as a JSON array of
strings instead.

Options:
  --db FILE            the SQLite database; opened read-only, never created
  --sql QUERY          the query whose rows are offered
  --title TEXT         the dialog's title (default "Select from List")
  --height SIZE        the dialog's height, kept between 5000 and 8000 twips
  --width SIZE         the dialog's width, kept between 7000 and 10000 twips
                       (without --height or --width the size is 5000 twips)
  --header TEXT:WIDTH  a column: its header and its width, split at the last
                       colon; the first --header titles column 0, the next
                       column 1, and so on. A width of 0 hides the column,
                       whose text is still printed. Columns of the query
                       beyond the headers are hidden; without any --header
                       every column is hidden and a message says so.
  --json               print the row as a JSON array
  --demo               pick from the bundled sample database
  --help               show this text

Sizes and widths are twips (1440 to the inch), or character cells with the
suffix c (--width 60c, --header Name:20c). On the terminal a cell is 120
twips wide and 240 twips high; a dialog larger than the terminal is cut to
it.

Keys: Up, Down, PgUp, PgDn, Home, End move in the list and letters jump to
the next row that starts with them; Tab and Shift+Tab go from the list to Ok
and Cancel; Enter picks (or cancels when Cancel has the focus); Esc cancels;
Alt+O and Alt+C press the buttons. Mouse: a click selects, a double-click
picks, the wheel scrolls, [X] closes the dialog (a cancel).

Exit status: 0 a row was chosen, 1 cancelled, 2 a usage or setup error
(with a one-line message on standard error), 3 the query returned no rows.
)";

}  // namespace pik_app
