#pragma once
// Console mode: the check from a terminal, chosen when one of "--list-outputs", "--console"
// or "--show-report" is among the arguments (see veltric/console/options.h). No window, no
// GUI application object and no usage ping; only the run itself has a QCoreApplication,
// for its event loop.

#include "veltric/console/options.h"

namespace veltric {

// Prints the help text or "Veltric 0.1.3" on the standard output; returns 0.
int program_info(ProgramInfo what);

// Returns the process exit status (veltric/console/options.h).
int console(int argc, char** argv);

} // namespace veltric
