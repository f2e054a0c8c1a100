// One run of the pik command, from its options to its exit status: the
// data opened and the query checked and read before any dialog, then one
// pick cycle of the control on the terminal, then the chosen row printed.
#pragma once

#include "apps/pik/options.h"

namespace pik_app {

// Raises a Failure for anything that stops the command before its end.
int Run(const Options& options);

}  // namespace pik_app
