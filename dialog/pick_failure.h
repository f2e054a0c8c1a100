// Why the last pick cycle gave no row, or what went wrong on its way to
// one, for a program that must tell its user more than the message box
// did. It is kept beside the messages the cycle shows, never instead of
// them, and is no part of the automation interface.
#pragma once

#include "runtime/rt.h"

namespace dialog {

enum class PickStage {
  kNone,     // no failure: a row was chosen, or the query gave none
  kUser,     // the user cancelled (Cancel, Esc, the close box)
  kQuery,    // the query could not be opened: the data access's own error
  kListCut,  // the result has more rows than the list can count (overflow)
  kList,     // filling the list failed after the open (a field, a header)
  kCycle,    // the pick cycle itself failed, or another cycle held the dialog
             // (then with number 0: nothing was raised)
};

// The error of kNone and kUser: number 0, no text. One instance, so that
// keeping a failure copies a shared description and never needs the heap
// (it is kept on the way out of a failure, where nothing may fail).
inline const rt::Error& NoPickError() {
  static const rt::Error none(0, rt::Text());
  return none;
}

struct PickFailure {
  PickStage stage = PickStage::kNone;
  rt::Error error = NoPickError();  // its number and text, as raised
};

}  // namespace dialog
