#pragma once
// The operands of `veltric --console --soak DURATION [--buffer N] [--notes N]`.

#include <string>

namespace veltric {

// The seconds of a soak's DURATION: a number with a unit, "90s", "20m", "2h" (a fraction
// such as "1.5h" too), from 10 s to 24 h. Throws ConsoleUsageError saying what is accepted.
double soak_duration_seconds(const std::string& text);

// A soak's --buffer: one of the check's buffer sizes. Throws ConsoleUsageError.
int soak_buffer(const std::string& text);

// A soak's --notes: 1 to SOAK_MAX_NOTES. Throws ConsoleUsageError.
inline constexpr int SOAK_MAX_NOTES = 1024;
int soak_notes(const std::string& text);

} // namespace veltric
