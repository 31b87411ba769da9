#pragma once
// `veltric --console`: one calibration, supervised by the same RunSupervisor as the window
// (same worker command line, temporary directory, log reading, wording and refusals), with
// a live status line on the error stream and the verdict on the standard output.

#include "veltric/console/options.h"

namespace veltric {

// Runs the check and returns the console exit status: CONSOLE_PASSED, CONSOLE_NOT_PASSED
// (not passed, refused, could not finish, or a requested file not written) or
// CONSOLE_CANCELLED. `argc` and `argv` are the program's, for the QCoreApplication.
int run_console_check(int argc, char** argv, const CheckCommand& command);

} // namespace veltric
