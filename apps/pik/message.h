// What pik says on standard error, and the one way it is said. Every text
// in a message may come from outside (an argument, a file name, a driver's
// or server's error, a column's name), so before it is printed it becomes:
//   one line: a line break, with the blanks around it, becomes one space
//     (a server's error of several lines reads as one), a tab a space;
//   harmless on a terminal: every other C0 control, DEL, a C1 control
//     (U+0080 to U+009F), a bidirectional control or another invisible
//     format character (terminal::IsInvisibleFormat, the same that the
//     dialog shows as '?'), and a byte that is not UTF-8 shown as \xHH
//     per byte;
//   without secrets: the value of every password attribute (PWD=, Password=,
//     password=, sslpassword=, in any letter case; ODBC's ;-separated
//     attributes with {} quoting and libpq's key=value with '' quoting) and
//     the password of a URI's user information
//     (postgresql://user:secret@host shows postgresql://user:***@host), and
//     every secret the program has been told of (Remember), wherever it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pik_app {

inline constexpr char kMask[] = "***";

// `text` made fit to print, as above.
std::string Printable(std::string_view text);

// Prints "pik: " and Printable(text) as one line on standard error, then
// `ownTail`, a text of the program's own (a hint), as it is.
void Say(std::string_view text, std::string_view ownTail = {});

// The password values written in a connection text of any of the forms
// above, as written and with their quoting undone.
std::vector<std::string> SecretsIn(std::string_view connectionText);

// From now on Printable masks these wherever they appear (drivers repeat a
// piece of the connection text in their messages). Values shorter than a
// few characters are not searched for in free text: they would blot out
// ordinary words; their attribute values are masked all the same.
void Remember(const std::vector<std::string>& secrets);

}  // namespace pik_app
