// "--help" or "--version" anywhere is answered at once, one of the console options anywhere
// selects console mode, and anything else opens the window once its arguments are known to
// be right: a mistake is a usage error in every mode, before any window opens. ./run first
// asks, with RUN_KIND_OPTION, what the arguments would do.

#include "veltric/front_main.h"

#include "platform/command_line.h"
#include "veltric/console/console.h"
#include "veltric/console/options.h"
#include "veltric/gui.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" int veltric_front_main(int argc, char** argv) {
    const std::vector<std::string> args = platform::command_line_arguments(argc, argv);
    if (!args.empty() && args.front() == veltric::RUN_KIND_OPTION) {
        std::printf("%s\n",
                    veltric::run_kind_word(veltric::run_kind({args.begin() + 1, args.end()})));
        return veltric::CONSOLE_PASSED;
    }
    try {
        if (const auto info = veltric::program_info_request(args)) {
            return veltric::program_info(*info);
        }
        if (veltric::is_console_invocation(args)) {
            return veltric::console(args, argc, argv);
        }
        veltric::check_window_arguments(args);
    } catch (const veltric::ConsoleUsageError& error) {
        return veltric::usage_error(error);
    }
    return veltric::gui(argc, argv);
}
