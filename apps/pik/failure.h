// How the pik command ends, and the failure that ends it before any dialog.
#pragma once

#include <string>

namespace pik_app {

inline constexpr int kExitPicked = 0;
inline constexpr int kExitCancelled = 1;
// A usage error, a database error, or no terminal to show the dialog on.
inline constexpr int kExitError = 2;
inline constexpr int kExitNoRows = 3;
// Ctrl+C: 128 + SIGINT as a normal exit, as every signal that ends pik
// (interrupt.h).
inline constexpr int kExitInterrupted = 130;

// Raised wherever the command cannot go on; main says it on standard error
// (message.h) and exits with kExitError.
struct Failure {
  std::string message;
};

}  // namespace pik_app
