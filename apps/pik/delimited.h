// Tab- or comma-separated rows, by the rules of RFC 4180 with the
// separator of the caller's: a field that starts with a double quote runs
// to the next lone quote and may hold separators, line ends and doubled
// quotes (""); other fields are taken as they are, quotes inside them
// included. Records end at LF or CRLF; the last one needs no line end.
// Records may have different numbers of fields. Empty lines hold no record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/pik/failure.h"

namespace pik_app {

using Record = std::vector<std::string>;

// Raises a Failure that names the line for a quoted field that is not
// closed, or that goes on after its closing quote.
std::vector<Record> ParseDelimited(std::string_view text, char separator);

// The whole of a file, or of standard input for "-", parsed.
std::vector<Record> ReadDelimited(const std::string& path, char separator);

}  // namespace pik_app
