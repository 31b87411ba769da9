#pragma once
// The current process's own scheduling requests and consumption figures.

#include <cstdint>

namespace platform {

// Asks for a 1 ms system timer resolution. True when granted; only then must
// release_timer_resolution() be called. Linux timers need no request: always false there.
bool request_timer_resolution();
void release_timer_resolution();

// Raises the priority of the whole process above normal (Windows HIGH_PRIORITY_CLASS, a
// negative nice value on Linux). False when the system does not permit it (an ordinary Linux
// user may not raise its own priority): the process then carries on at normal priority; this
// is not an error. Throws std::runtime_error with the platform's message when the request
// fails for any other reason (on Windows every failure is one).
bool raise_process_priority();

// Processor time the process has consumed so far, user plus system, in seconds.
double process_cpu_seconds();

// Resident memory of the process (working set), in bytes; 0 when it cannot be read.
std::uint64_t process_resident_bytes();

} // namespace platform
