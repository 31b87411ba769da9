#pragma once
// The program's arguments as UTF-8 text, whatever the platform hands to main.

#include <string>
#include <vector>

namespace platform {

// Every argument after the program name. On Windows argv holds the ANSI code page, so the
// arguments are read again from the wide command line; elsewhere argv is already UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);

} // namespace platform
