#pragma once
// `veltric --compare [A [B]] [--console]`: two checks side by side, in a window when a display
// is present and --console is not given, otherwise in the terminal.
//
// A and B each name a check: a number is its place in the history as `veltric --history`
// lists it (1 = the newest), anything else a report file (as --json saves it; ./3 for a file
// named 3). A check of a `--repeat` series brings its whole series. Without A and B the two
// newest checks are compared (A the older); with A alone, A is compared with the newest check.
// B is measured against A: "Better" means B did better.

#include "veltric/console/options.h"

namespace veltric {

// Returns the process exit status: 0 once compared, CONSOLE_USAGE when A or B names no check
// (a message on the error stream names it). `argc` and `argv` are the program's own.
int compare_command(const CompareCommand& command, int argc, char** argv);

} // namespace veltric
