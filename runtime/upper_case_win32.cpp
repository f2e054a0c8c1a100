// Upper case by the platform's own mapping, as the rest of Windows does it.
#include <windows.h>

#include <limits>

#include "runtime/rt.h"

namespace rt {

void UpperCaseInPlace(char16_t* s, std::size_t n) {
  constexpr std::size_t kMaxCall = std::numeric_limits<DWORD>::max();
  while (n > 0) {
    const std::size_t part = n < kMaxCall ? n : kMaxCall;
    CharUpperBuffW(reinterpret_cast<LPWSTR>(s), static_cast<DWORD>(part));
    s += part;
    n -= part;
  }
}

}  // namespace rt
