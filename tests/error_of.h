// What a call raises: the error itself, or its number; nullopt for none.
#pragma once

#include <optional>

#include "runtime/rt.h"

namespace pik_test {

template <class F>
std::optional<rt::Error> RaisedError(F&& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    return e;
  }
  return std::nullopt;
}

template <class F>
std::optional<int> ErrorOf(F&& f) {
  std::optional<rt::Error> e = RaisedError(f);
  return e ? std::optional<int>(e->Number()) : std::nullopt;
}

}  // namespace pik_test
