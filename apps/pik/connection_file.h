// A connection text kept in a file of the user's (--odbc-file, --pg-file),
// so that a password need not appear in the process list.
#pragma once

#include <functional>
#include <string>

namespace pik_app {

// The file's one line (its line break removed). Raises a Failure for a
// file that is not a regular file, is too long for a connection text, or
// holds more than one line, and for a file that holds a password
// (`holdsPassword` says so) and that the group or others have any access
// to.
std::string ReadConnectionFile(const std::string& path,
                               const std::function<bool(const std::string&)>& holdsPassword);

}  // namespace pik_app
