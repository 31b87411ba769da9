// Worker-only entry for builds without the window (the Windows cross-build).

#include "platform/command_line.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/program.h"
#include "veltric_worker_mode/worker_mode.h"

#include <cstdio>
#include <string>
#include <vector>

// Worker mode needs "--worker" as the first argument; it is dropped before the call, so the worker
// gets only what follows it. Otherwise the usage goes to stderr and the status is
// CONSOLE_NOT_PASSED.
int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::command_line_arguments(argc, argv);
    if (veltric::is_worker_invocation(args)) {
        return veltric::worker({args.begin() + 1, args.end()}, veltric::ROOT);
    }
    std::fprintf(stderr, "usage: %s --worker LOG DEVICE SOUNDFONT [MODE]\n", argv[0]);
    return veltric::CONSOLE_NOT_PASSED;
}
