#pragma once
// Console mode: the check from a terminal, chosen when one of "--list-outputs", "--console"
// or "--show-report" is among the arguments (see veltric/console/options.h). No window, no
// GUI application object and no usage ping; only the run itself has a QCoreApplication,
// for its event loop.

namespace veltric {

// Returns the process exit status (veltric/console/options.h).
int console(int argc, char** argv);

} // namespace veltric
