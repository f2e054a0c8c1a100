// A list cell read as a number for sorting: blanks around, a sign, digits
// with a '.' fraction and an exponent; no names (inf, nan) and no
// hexadecimal, so that a code such as "1e" or "0x10" sorts as text.
#pragma once

#include <string_view>
#include "runtime/export.h"

namespace platform {

// True, with the value, when the whole cell (generalized UTF-8) is a number.
PIK_API bool ParseCellNumber(std::string_view cell, double& value);

}  // namespace platform
