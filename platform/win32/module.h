// This library's own module: the file that the windows' classes and
// resources belong to, whichever process loaded it.
#pragma once

#include <windows.h>

#include <string>

#include "runtime/rt.h"

namespace win32 {

HMODULE ThisModule();

// A text of the core as the platform's wide text.
inline std::wstring Wide(const rt::Text& t) { return std::wstring(t.begin(), t.end()); }

}  // namespace win32
