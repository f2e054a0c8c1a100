// Where the demo's sample database is: installed beside the program
// (PREFIX/share/pik/sample.db for PREFIX/bin/pik), else where the build
// made it.
#pragma once

#include <string>

namespace pik_app {

std::string SampleDatabase();

}  // namespace pik_app
