#pragma once
// The one monotonic high-resolution clock of the program, in seconds. The worker times
// blocks and callbacks with it and the engine converts scheduling instants with it, so both
// must read the same clock.

#include <chrono>

namespace platform {

inline double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock seconds since the Unix epoch, with fraction.
inline double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace platform
