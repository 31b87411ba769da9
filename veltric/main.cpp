// Program entry: "--worker" as the first argument selects worker mode, which needs nothing
// beyond this executable; every other mode is in the front library beside it (front_main.h),
// opened only then.

#include "platform/command_line.h"
#include "platform/dynamic_library.h"
#include "veltric/front_main.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/program.h"
#include "veltric_worker_mode/worker_mode.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using FrontEntry = int(int, char**);

// The front library's entry, or nothing after saying on the standard error why not.
FrontEntry* front_entry() {
    try {
        // Never unloaded: Qt's threads and exit handlers keep running its code.
        const auto front = platform::DynamicLibrary::open(veltric::ROOT() / VELTRIC_FRONT_LIBRARY);
        if (const auto symbol = front->symbol(FRONT_ENTRY)) {
            return reinterpret_cast<FrontEntry*>(symbol);
        }
        std::fprintf(stderr, "veltric: %s has no entry %s\n", front->path().string().c_str(),
                     FRONT_ENTRY);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "veltric: %s\n", failure.what());
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::command_line_arguments(argc, argv);
    if (veltric::is_worker_invocation(args)) {
        return veltric::worker({args.begin() + 1, args.end()}, veltric::ROOT);
    }
    FrontEntry* entry = front_entry();
    return entry != nullptr ? entry(argc, argv) : veltric::CONSOLE_NOT_PASSED;
}
