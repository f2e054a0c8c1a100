// pik: picks one row of a query's result in the terminal and prints it.
//
// An application of the control like any other: it hands the control its
// database connection, the column headers, the title, size and query, runs
// one pick cycle and prints the chosen row's texts.
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/pik.h"
#include "platform/sqlite/sqlite_data.h"
#include "platform/terminal/terminal_host.h"

namespace {

// Printed as it stands for --help. The options, limits and exit statuses are written out by hand
// here, so a change to Parse or to what main returns has to be made in this text as well.
constexpr char kHelp[] = R"(Usage:
  pik --db FILE --sql QUERY [--title TEXT] [--height TWIPS] [--width TWIPS]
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
  --height TWIPS       the dialog's height, kept between 5000 and 8000
  --width TWIPS        the dialog's width, kept between 7000 and 10000
                       (without --height or --width the size is 5000 twips)
  --header TEXT:WIDTH  a column: its header and its width in twips, split at
                       the last colon; the first --header titles column 0,
                       the next column 1, and so on. A width of 0 hides the
                       column, whose text is still printed. Columns of the
                       query beyond the headers are hidden; without any
                       --header every column is hidden and a message says so.
  --json               print the row as a JSON array
  --demo               pick from the bundled sample database
  --help               show this text

Sizes are twips (1440 to the inch); on the terminal a cell is 120 twips wide
and 240 twips high, and a dialog larger than the terminal is cut to it.

Keys: Up, Down, PgUp, PgDn, Home, End move in the list and letters jump to
the next row that starts with them; Tab and Shift+Tab go from the list to Ok
and Cancel; Enter picks (or cancels when Cancel has the focus); Esc cancels;
Alt+O and Alt+C press the buttons. Mouse: a click selects, a double-click
picks, the wheel scrolls, [X] closes the dialog (a cancel).

Exit status: 0 a row was chosen, 1 cancelled, 2 a usage or setup error
(with a one-line message on standard error), 3 the query returned no rows.
)";

// Thrown by Parse and Twips for a mistake on the command line; main turns it into a one-line
// message that points to --help, and exit status 2.
struct Usage {
  std::string message;
};

// The command line as typed, with nothing converted yet. An option left out is an empty optional,
// which differs from one given an empty text: "--title=" sets an empty title, while no --title
// keeps the default.
struct Options {
  std::optional<std::string> db, sql, title, height, width;
  std::vector<std::string> headers;
  bool json = false, demo = false, help = false;
};

// Reads the arguments from left to right and throws Usage at the first one that is wrong. Which
// options must or must not stand together is checked only after the loop, so their order on the
// command line does not matter.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      // Split at the first "=", so the value may hold more of them: "--sql=SELECT 1=1" gives
      // "--sql" and "SELECT 1=1".
      if (auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    // Called only by options that take a value, because it moves i past the argument it uses. That
    // argument is taken whatever it looks like, so a negative number is not mistaken for an
    // option.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw Usage{arg + " needs a value"};
      return argv[++i];
    };
    // The slot is tested before the value is read, so a repeated option is reported as such even
    // when its second value is absent.
    auto once = [&](std::optional<std::string>& slot) {
      if (slot) throw Usage{arg + " is given twice"};
      slot = value();
    };
    // Refuses "--json=yes"; giving a flag twice does no harm.
    auto flag = [&](bool& slot) {
      if (inlineValue) throw Usage{arg + " takes no value"};
      slot = true;
    };
    if (arg == "--db") once(o.db);
    else if (arg == "--sql") once(o.sql);
    else if (arg == "--title") once(o.title);
    else if (arg == "--height") once(o.height);
    else if (arg == "--width") once(o.width);
    else if (arg == "--header") o.headers.push_back(value());
    else if (arg == "--json") flag(o.json);
    else if (arg == "--demo") flag(o.demo);
    else if (arg == "--help" || arg == "-h") flag(o.help);
    else if (arg.rfind("-", 0) == 0) throw Usage{"unknown option " + arg};
    else throw Usage{"unexpected argument " + arg};
  }
  // Help is let through before the checks for missing options, so it can stand alone. An unknown
  // option next to it has already thrown in the loop.
  if (o.help) return o;
  if (o.demo) {
    if (o.db || o.sql || o.title || o.height || o.width || !o.headers.empty())
      throw Usage{"--demo takes no other option than --json"};
    return o;
  }
  if (!o.db) throw Usage{"--db FILE is missing"};
  if (!o.sql) throw Usage{"--sql QUERY is missing"};
  return o;
}

// A size or a width for the control: a 16-bit number of twips.
rt::Int16 Twips(const std::string& what, const std::string& text) {
  try {
    return rt::TextToInt16(rt::FromUtf8(text));
  } catch (const rt::Error& e) {
    // Overflow gets its own message, as "40000" is a number but does not fit in 16 bits; other
    // conversion errors say that the text is no number.
    if (e.Number() == rt::err::kOverflow)
      throw Usage{what + " " + text + " is out of range (-32768 to 32767 twips)"};
    throw Usage{what + " " + text + " is not a number of twips"};
  }
}

// Escapes quotes, backslashes and control characters, and copies other bytes unchanged, so UTF-8
// text passes through as it is. No texts give "[]".
std::string Json(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    // Unsigned matters: where char is signed, the bytes of a non-ASCII character would be negative
    // and pass the test for control characters below 0x20.
    for (unsigned char c : texts[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

// The program has no container that stores the control's settings.
class Site : public host::ControlSite {
 public:
  void PropertyChanged(std::string_view) override {}
};

// Returns the exit status for errors, so that main can report and leave in one statement. Standard
// output stays empty for a caller that captures it.
int Fail(const std::string& message) {
  std::fprintf(stderr, "pik: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A program starts in the "C" locale; wide characters on the terminal need the one from the
  // user's environment, so this comes before the host is opened.
  std::setlocale(LC_ALL, "");
  Options o;
  try {
    o = Parse(argc, argv);
  } catch (const Usage& u) {
    return Fail(u.message + " (see pik --help)");
  }
  if (o.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }

  std::vector<std::pair<rt::Text, rt::Int16>> headers;
  // Left empty unless given, in which case the control is not told a size at all and its own
  // default holds.
  std::optional<rt::Int16> height, width;
  rt::Text title = u"Select from List";
  std::string db, sql;
  if (o.demo) {
    db = PIK_SAMPLE_DB;
    sql = "SELECT code, name, category, price FROM products ORDER BY code";
    title = u"Pick a product";
    // In the order of the query's columns, since a header's place in this list is the number of
    // the column it titles.
    headers = {{u"Code", 900}, {u"Name", 2400}, {u"Category", 1500}, {u"Price", 900}};
    width = 7000;
  } else {
    try {
      db = *o.db;
      sql = *o.sql;
      if (o.title) title = rt::FromUtf8(*o.title);
      if (o.height) height = Twips("--height", *o.height);
      if (o.width) width = Twips("--width", *o.width);
      for (const std::string& h : o.headers) {
        // The last colon parts text from width, so a header may hold colons itself: "Time
        // (h:mm):900" is the text "Time (h:mm)" and the width 900.
        const std::size_t colon = h.rfind(':');
        if (colon == std::string::npos) throw Usage{"--header " + h + " has no :WIDTH"};
        headers.emplace_back(rt::FromUtf8(h.substr(0, colon)), Twips("--header width", h.substr(colon + 1)));
      }
    } catch (const Usage& u) {
      return Fail(u.message + " (see pik --help)");
    }
  }

  std::shared_ptr<sqlite::Connection> conn;
  try {
    // Opened before the host takes the terminal, so a failure here needs only its message.
    conn = sqlite::Connection::OpenFile(db, true);
  } catch (const rt::Error& e) {
    return Fail("cannot open the database " + db + ": " + rt::ToUtf8(e.Description()));
  }

  sqlite::DataAccess data;
  terminal::Host host(data);
  try {
    host.Open();
  } catch (const rt::Error& e) {
    return Fail(rt::ToUtf8(e.Description()));
  }

  Site site;
  // Declared after the host and the site it is given, and so destroyed before them.
  control::Pik pik(host, site);
  rt::Boolean picked;
  try {
    pik.ActiveConnection(conn);
    for (std::size_t i = 0; i < headers.size(); ++i)
      pik.AddHeader(rt::CInt16(static_cast<std::int64_t>(i)), headers[i].first, headers[i].second);
    // Everything the dialog depends on is set before ShowPik, which runs the pick; what came of it
    // is asked from the control afterwards.
    pik.PikTitle(title);
    if (height) pik.PikHeight(*height);
    if (width) pik.PikWidth(*width);
    pik.PikSQL(rt::FromUtf8(sql));
    picked = pik.ShowPik();
  } catch (const rt::Error& e) {
    host.Close();
    return Fail(rt::ToUtf8(e.Description()));
  } catch (const std::exception& e) {
    // Whatever went wrong, the terminal is given back before the message.
    host.Close();
    return Fail(e.what());
  }
  // The terminal is given back before the row is printed, as standard output may be that same
  // terminal.
  host.Close();
  (void)picked;

  // Asked before Cancel, so an empty result exits with 3 even if the control reports a cancel too.
  if (pik.EmptyList() == rt::True) return 3;
  if (pik.Cancel() == rt::True) return 1;

  // Every column of the chosen row: the control answers up to its last
  // column and refuses the index after it.
  std::vector<std::string> texts;
  for (rt::Int16 i = 0;; i = rt::Inc(i)) {
    try {
      texts.push_back(rt::ToUtf8(pik.SelectedText(i)));
    } catch (const rt::Error& e) {
      // Only the index past the last column ends the loop normally; another error is a failure,
      // and nothing of the row is printed.
      if (e.Number() != rt::err::kSubscriptOutOfRange) return Fail(rt::ToUtf8(e.Description()));
      break;
    }
    // The last index 16 bits can hold: stepping on from it would overflow.
    if (i == 32767) break;
  }
  std::string line;
  if (o.json) {
    line = Json(texts);
  } else {
    // The tab goes before each text but the first, so none trails at the end of the line.
    for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? "\t" : "") + texts[i];
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Output is buffered, so a failed write, to a full disk for instance, may show only at the
  // flush; it must not pass for a successful pick.
  return std::fflush(stdout) == 0 ? 0 : 2;
}
