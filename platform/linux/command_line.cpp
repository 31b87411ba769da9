/*
 * Copies the arguments after the program name; an argc of 0 or 1 gives an empty list.
 */
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

} // namespace platform
