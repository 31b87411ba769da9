#include "platform/command_line.h"

#include "platform/windows/wide_text.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

namespace platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        // Without the wide command line, the code-page text is still better than nothing.
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>{};
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(win::to_utf8(wide[i]));
    }
    LocalFree(wide);
    return args;
}

} // namespace platform
