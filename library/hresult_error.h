// A failure of a container's interface met inside the core's logic (a
// property bag that cannot write, for instance): it passes through the core
// as an exception and reaches the container as the HRESULT it was.
#pragma once

#include <windows.h>

namespace pik {

struct HresultError {
  HRESULT hr;
};

}  // namespace pik
