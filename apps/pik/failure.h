// How the pik command ends, and the failure that ends it before any dialog.
#pragma once

#include <string>

namespace pik_app {

inline constexpr int kExitPicked = 0;
inline constexpr int kExitCancelled = 1;
// A usage error, a database error, or no terminal to show the dialog on.
inline constexpr int kExitError = 2;
inline constexpr int kExitNoRows = 3;
// After Ctrl+C the program ends by the signal itself, which shells show as
// 128 + SIGINT.
inline constexpr int kExitInterrupted = 130;

// Raised wherever the command cannot go on; main prints its one line on
// standard error and exits with kExitError.
struct Failure {
  std::string message;
};

}  // namespace pik_app
