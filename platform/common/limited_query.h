// A query that the server itself stops after a number of rows: the text as
// a subquery under LIMIT, for the server routes that read up to a cut.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include "runtime/export.h"

namespace platform {

// `text` as a subquery that the server stops at `rows`: one statement run
// as it is, as fast as the query alone. The statement's own end is found as
// the server reads it either way round (with or without backslash
// escapes); where the readings differ, or the text does not read, none.
// The number is written out, so that no parameter of the query's is
// mistaken for it.
PIK_API std::optional<std::string> LimitedQuery(const std::string& text, std::size_t rows);

}  // namespace platform
