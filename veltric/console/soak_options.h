#pragma once
// The limits and texts of `veltric --console --soak DURATION [--buffer N] [--notes N]`; the
// operands are read against the option table (option_table.h).

#include <string>

namespace veltric {

// The most notes a soak's --notes asks for.
inline constexpr int SOAK_MAX_NOTES = 1024;

// "40 s", "20 min", "2 h 30 min": a length as the soak's texts give it.
std::string soak_length_text(double seconds);

} // namespace veltric
