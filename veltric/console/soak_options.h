#pragma once
// The limit of `veltric --console --soak DURATION [--buffer N] [--notes N]` that is the
// console's own; the operands are read against the option table (option_table.h).

namespace veltric {

// The most notes a soak's --notes asks for.
inline constexpr int SOAK_MAX_NOTES = 1024;

} // namespace veltric
