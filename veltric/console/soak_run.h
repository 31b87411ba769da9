#pragma once
// `veltric --console --soak DURATION`: the session-length run, supervised by the same
// RunSupervisor as the check, with a status line in place once a second and its summary at the
// end, kept in the history and as the report.

#include "veltric/console/options.h"

namespace veltric {

// Runs the soak; returns 0, 1 or CONSOLE_CANCELLED.
int run_console_soak(int argc, char** argv, const CheckCommand& command);

} // namespace veltric
