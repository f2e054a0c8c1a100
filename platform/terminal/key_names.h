// Names of the keys a caller may ask to end a pick with, as shell users
// write them ("ctrl-a", "alt-x", "f5"), and the name of a key read.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/input.h"
#include "runtime/export.h"

namespace terminal {

// ctrl-a .. ctrl-z (but for the keys that are Backspace, Tab, Enter and
// Ctrl+J), alt-a .. alt-z, alt-0 .. alt-9, f1 .. f12.
PIK_API bool IsKeyName(std::string_view name);
// The name of `in` in that form, or empty for a key that has none.
std::string KeyName(const Input& in);

}  // namespace terminal
