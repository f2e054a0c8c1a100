// A core file of pik would hold what it had in memory: the connection
// string and its password among it. So pik makes none, and (on Linux) is
// kept from being read by others of the same user through /proc/PID/mem
// or attached to by a debugger.
#pragma once

namespace pik_app {

// For the rest of the program's life: no core file, whatever the limit the
// caller set (a core limit of 0, and on Linux the process not dumpable).
void NoCoreDumps();

}  // namespace pik_app
