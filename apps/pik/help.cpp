#include "apps/pik/help.h"

namespace pik_app {

// A raw string, so line breaks, indentation, quotes and backslashes appear just as typed: \t here
// shows as a backslash and a t. A closing parenthesis directly followed by a double quote would
// end the literal early. The text repeats facts that code decides, and nothing ties the two
// together: the exit statuses match failure.h (130 is 128 + 2 for SIGINT), and the table name
// "input" and the columns c1, c2 match input_table.cpp. Sizes follow from the cell width given
// below: 60c is 60 * 120 = 7200 twips, within the 7000 to 10000 allowed.
const char kHelpText[] = R"(Usage:
  pik --db FILE --sql QUERY [OPTION]...
  pik --tsv FILE|- [--sql QUERY] [OPTION]...
  pik --csv FILE|- [--sql QUERY] [OPTION]...
  pik --lines FILE|- [OPTION]...
  pik --odbc CONNECTION|--odbc-file PATH|--odbc-env|--dsn NAME --sql QUERY
      [OPTION]...
  pik --pg [CONNINFO]|--pg-file PATH|--pg-env --sql QUERY [OPTION]...
  pik --demo [OPTION]...
  pik --help | --version

Runs QUERY and shows its rows in a pick dialog on the terminal (/dev/tty),
so that standard input and output stay free: value=$(pik ...) and
command | pik --tsv - work. The chosen row is printed on standard output.

Data:
  --db FILE            a SQLite database, opened read-only; never created,
                       and only a regular file
  --tsv FILE, --csv FILE
                       tab- or comma-separated rows (- for standard input;
                       a file, a pipe or a FIFO, never a device), loaded
                       into the table "input", every column text; --tsv
                       splits at every tab and takes quotes as they are,
                       --csv quotes as in RFC 4180 ("a,b" and "say ""hi"""
                       are one field each, and may span lines); lines end
                       in LF, CRLF or CR; the first line names the
                       columns, others are c1, c2, ...
  --lines FILE         plain lines, one row each, shown and printed exactly
                       as they are (blanks, tabs, any bytes); no --sql
  --no-header-line     the first line is a row too (columns c1, c2, ...)
  --sql QUERY          one statement that reads: a SELECT, WITH or VALUES;
                       with --tsv or --csv the default is select * from input
  --param NAME=VALUE   binds the text VALUE to :NAME in the query through
                       SQLite's own binding (repeatable); never pasted into
                       the query, so quotes in VALUE are only characters
  --demo               pick from the bundled sample database
  --odbc CONNECTION    a database through ODBC, by its connection string
                       (Driver={PostgreSQL Unicode};Server=HOST;Port=5432;
                       Database=DB;Uid=USER;Pwd=PASSWORD); other users can
                       read a command line, so a password is better kept in
  --odbc-file PATH     a file holding the connection string (its one line;
                       chmod 600), or in
  --odbc-env           the environment variable PIK_ODBC
  --dsn NAME           a data source configured in odbc.ini
                       An ODBC connection is made read-only, or refused;
                       Ctrl+C, SIGTERM or SIGHUP while the query runs
                       stops it on the server; pik ends within 3 seconds
                       even when the server does not answer. A connect
                       waits at most 15 seconds, or what the driver's own
                       setting in the connection string says (PostgreSQL:
                       pqopt={connect_timeout=N}). On PostgreSQL, --param
                       values and searched words reach the server as
                       parameters (UseDeclareFetch=0;UseServerSidePrepare=1);
                       a connection string setting UseDeclareFetch=1 or
                       UseServerSidePrepare=0 has the driver paste them in.
  --pg [CONNINFO]      a PostgreSQL database through libpq, as psql connects:
                       a postgresql:// URI, key=value text or a database
                       name; without one (or with --pg=), libpq's defaults:
                       the PG* variables, the service file, ~/.pgpass
  --pg-file PATH       a file holding the connection text (its one line)
  --pg-env             the environment variable PIK_PG
                       Every query runs in a read-only transaction that is
                       rolled back, as one statement; --param binds :NAME
                       as a real parameter. A login that can act outside the
                       database (a superuser, pg_execute_server_program,
                       pg_write_server_files, pg_read_server_files), itself
                       or by SET ROLE, whatever role it is given at login,
                       is refused unless --allow-server-roles is given; a role
                       with SELECT rights only is the real guarantee that
                       nothing is changed. Ctrl+C stops the query on the
                       server, as above.

The dialog:
  -t, --title TEXT     the dialog's title (default "Select from List")
  --width SIZE         the dialog's width, kept between 7000 and 10000 twips
  --height SIZE        the dialog's height, kept between 5000 and 8000 twips
                       (without either, the dialog fills the terminal)
  --inline[=ROWS]      draw the dialog in ROWS lines below the cursor
                       (default 12, at least 4, at most the terminal's
                       height) instead of on a screen of its own; what is
                       above and the scrollback stay (text left of the
                       cursor too: the dialog starts below it), the lines
                       are cleared when pik ends
  --header TEXT:WIDTH  a column: its header and its width, split at the last
                       colon; the first --header titles the first column,
                       the next the second, and so on; no more of them than
                       the query has columns. A width of 0 hides the
                       column, whose text is still printed; columns beyond
                       the headers are hidden. Without any --header every
                       column is shown, titled with its name and as wide as
                       its widest text, the widest cut first so that all
                       fit.
  --limit N            show at most the first N rows (1 to 32767; default
                       32767, the most the list holds); reading stops there,
                       and when the query has more rows, a line in the dialog
                       and standard error say so; typing then filters all
                       the rows at the source (the query run again with the
                       words bound), the first N that match shown, and
                       sorting by a column orders all of them there too
  --strict             no cut: more than 32767 rows end as the list itself
                       reports it (an overflow message, no rows to pick)
  -1, --select-1       when the query gives exactly one row, print it without
                       showing the dialog; with --query, when the filter
                       matches exactly one row (past the cut: at the source)
  -q, --query TEXT     the filter starts with TEXT, as if it had been typed
  --print-query        print the filter as it was left first, on a line of
                       its own (also when cancelled; Enter with no row
                       matching then ends as a cancel)
  --expect KEYS        keys that pick as Enter does (ctrl-a..ctrl-z,
                       alt-a..alt-z, alt-0..alt-9, f1..f12, separated by
                       commas); the key used is printed first, an empty
                       line for Enter

Sizes and widths are twips (1440 to the inch), or character cells with the
suffix c (--width 60c, --header Name:20c). On the terminal a cell is 120
twips wide and 240 twips high; a dialog larger than the terminal is cut to
it.

Output (one line):
  by default the texts of every column, blanks around each removed, separated
  by tabs; in each text a backslash is written \\, a tab \t, a line feed \n,
  a carriage return \r and any other control character \xHH (per byte), so
  that a line is always one row
  -r, --raw            the texts as they are, separated by tabs
  -j, --json           a JSON array of strings
  --print COLS         only these columns, in this order: positions from 1
                       or names, separated by commas (--print 2,code)

Keys: what is typed filters the rows: every word of it must be found, in
any order and letter case, in a column shown (in a value's first 1048576
characters, which the list shows and sorts by; the row printed holds the
whole value). It is edited as a shell's line: Backspace takes back the
letter before the cursor, Ctrl+A and Ctrl+E go to its start and end,
Ctrl+U takes back what is before the cursor, Ctrl+W the word before it;
Enter while no row matches does nothing. Up, Down, PgUp, PgDn, Home and
End move in the list, Left and Right scroll sideways; Alt+1 to Alt+9
sort by that column (again: reversed), as a click on its header does.
Tab and Shift+Tab go from the list to Ok and Cancel; Enter picks (or
cancels when Cancel has the focus); Esc cancels; Alt+O and Alt+C press
the buttons. Mouse: a click selects, a double-click picks, the wheel
scrolls, [X] closes the dialog (a cancel).
A paste goes into the filter as text where the terminal marks it
(bracketed paste): line breaks and tabs are blanks, never Enter. Keys
typed ahead, or a paste, are read whole before the rows are filtered
again: one search at the source for them all, of at most 64 different
words (more are filtered only in the rows read).

Exit status:
  0    a row was chosen (and printed)
  1    cancelled
  2    a usage error, a database error (the database's own message), a
       query that would write, or no usable terminal; one line on standard
       error, and no dialog
  3    the query returned no rows (no dialog)
  130  interrupted by Ctrl+C (SIGINT); every signal that ends pik (SIGTERM,
       SIGHUP, ...) ends it with 128 + the signal's number as a normal
       exit, the terminal given back first, so that x=$(pik ...) ||
       fallback runs its fallback
Messages are one line each, with control characters written \xHH and
passwords (Pwd=, Password=, password=, a URI's user:password@) as ***.
)";

}  // namespace pik_app
