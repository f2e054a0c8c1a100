// Notes a driver adds to a diagnostic record of its own that tell a
// person nothing: the PostgreSQL driver follows the server's message on a
// statement that failed before it ran with "No query has been executed
// with that handle", after ";" and a line break.
#pragma once

#include <string>
#include <string_view>

namespace odbc {

// `said`, a record's message, without such notes: the parts that the
// driver joins with ";" and a line break, each that is nothing but a
// meaningless note left out. Empty when nothing else is said.
std::string WithoutMeaninglessNotes(std::string_view said);

}  // namespace odbc
