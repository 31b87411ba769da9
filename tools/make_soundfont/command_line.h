#pragma once
// make_soundfont [--size-mib N] --output FILE [--ensure]
// make_soundfont --help

#include <ostream>
#include <string>
#include <vector>

namespace soundfont {

// Exit statuses of the tool.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_WRITE_FAILED = 1;
inline constexpr int EXIT_BAD_ARGUMENTS = 2; // including a size out of range

// Runs the tool on its arguments (without the program name); messages go to `out`, errors
// to `err`. Returns the exit status.
int run_make_soundfont(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace soundfont
