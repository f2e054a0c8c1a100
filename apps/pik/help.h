// The text of pik --help.
#pragma once

namespace pik_app {

extern const char kHelpText[];

}  // namespace pik_app
