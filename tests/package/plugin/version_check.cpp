// The version macros against the version the package says it is: prints
// them, ends with 1 when they differ.
#include <cstdio>
#include <string>

#include "runtime/version.h"

// Usable by the preprocessor, as a program tests them.
#if !defined(PIK_VERSION_MAJOR) || PIK_VERSION_MAJOR < 1
#error "no PIK version"
#endif

int main() {
  const std::string parts = std::to_string(PIK_VERSION_MAJOR) + '.' + std::to_string(PIK_VERSION_MINOR) + '.' +
                            std::to_string(PIK_VERSION_PATCH);
  std::printf("%s %s %s\n", PIK_VERSION_STRING, parts.c_str(), PACKAGE_VERSION);
  return parts == PIK_VERSION_STRING && parts == PACKAGE_VERSION ? 0 : 1;
}
