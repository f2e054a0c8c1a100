// Rows read from --tsv or --csv as the table `input` of an in-memory
// database, for the query to pick from.
#pragma once

#include <vector>

#include "apps/pik/delimited.h"

namespace sqlite {
class Connection;
}

namespace pik_app {

// Creates `input` with as many columns as the longest record. With
// `headerLine` the first record names them; a column without a name, or
// beyond the header line, is cN (from c1), and a name given before gets
// _2, _3, ... Every column holds text, exactly as read; a field missing
// from a short record is null. No records make one column c1 and no rows.
// Raises a Failure for a name SQLite cannot take.
void LoadInputTable(sqlite::Connection& conn, const std::vector<Record>& records, bool headerLine);

}  // namespace pik_app
