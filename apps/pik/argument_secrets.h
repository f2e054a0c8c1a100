// The passwords of pik's own command line, blanked where other users can
// read them: /proc/PID/cmdline, and so ps, shows the arguments as they are
// in the process's memory for as long as it runs.
#pragma once

namespace pik_app {

// Overwrites, in place, every password written in the arguments argv[1]
// to argv[argc - 1] (a connection string's or conninfo's password value,
// quoted or not, and a URI's password) with 'x', byte for byte. To be
// called once the arguments are read into owned strings: what stays in
// argv is no longer used.
void BlankPasswordsInArguments(int argc, char** argv);

}  // namespace pik_app
