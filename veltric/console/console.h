#pragma once
// Console mode: the check from a terminal, chosen when one of "--list-outputs", "--console",
// "--show-report", "--history" or "--compare" is among the arguments (see
// veltric/console/options.h). No window (but for a comparison that asks for one) and no usage
// ping; only the runs have a QCoreApplication, for their event loop, and a chart drawn to a
// file an offscreen GUI application, for its fonts.

#include "veltric/console/options.h"

#include <string>
#include <vector>

namespace veltric {

// Prints the help text or "Veltric 0.1.3" on the standard output; returns 0, or 1 after
// saying so when the text could not be written.
int program_info(ProgramInfo what);

// Prints `error` and the usage on the standard error; returns the usage error's status.
int usage_error(const ConsoleUsageError& error);

// Returns the process exit status (veltric/console/options.h). `args` are the arguments as
// UTF-8 text, without the program name (platform/command_line.h); `argc` and `argv` are the
// program's own, for the run's QCoreApplication and the name the user started it by.
int console(const std::vector<std::string>& args, int argc, char** argv);

} // namespace veltric
