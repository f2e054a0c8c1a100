// The secrets of a libpq connection text (a key=value string or a
// postgresql:// URI), so that no message shows them: libpq repeats pieces of
// a text it cannot read in its own messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "runtime/export.h"

namespace postgres {

// Every password written in `conninfo` (password=... values, quoted or not;
// a URI's password, as written and decoded, in its user information or
// its password=... query parameter), longest first; never a user name.
PIK_API std::vector<std::string> SecretsOf(std::string_view conninfo);

// `text` with every secret replaced by "***".
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

// For a message about a text libpq could not read: every "quoted" piece
// that is not a connection keyword becomes "***", since the piece may be a
// part of a password the reading above did not see as one.
std::string MaskQuotedPieces(std::string_view text);

}  // namespace postgres
