// The icon of the forms' windows.
#pragma once

#include "platform/win32/unique_handle.h"

namespace win32 {

// The icon drawn at `size` pixels square; none when it cannot be made.
UniqueIcon MakeIcon(int size);

}  // namespace win32
