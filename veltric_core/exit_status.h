#pragma once
// The program's exit statuses, in every mode: named after console mode, where each says the
// most, and used by the window and the entry too. --help and the man page say what each means,
// mode by mode, from these.

namespace veltric {

inline constexpr int CONSOLE_PASSED = 0;     // also: shown, listed, compared, closed
inline constexpr int CONSOLE_NOT_PASSED = 1; // also: refused, could not finish, no display
inline constexpr int CONSOLE_USAGE = 2;      // a mistake on the command line
// What a shell reports for a command ended by Ctrl-C (128 + SIGINT).
inline constexpr int CONSOLE_CANCELLED = 130;

} // namespace veltric
