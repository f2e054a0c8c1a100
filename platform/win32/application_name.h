// The host application's name, the title of every message box.
#pragma once

#include <string>

namespace win32 {

const std::wstring& ApplicationName();

}  // namespace win32
