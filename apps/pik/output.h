// How the chosen row is printed on standard output.
#pragma once

#include <string>
#include <vector>

namespace pik_app {

// A JSON array of strings; exact for any text.
std::string JsonLine(const std::vector<std::string>& texts);

}  // namespace pik_app
