#pragma once
// The processor affinity of the current process (every thread of it).

#include <vector>

namespace platform {

// Logical processor numbers the process may run on, ascending. Throws std::runtime_error
// with the system's reason when it cannot be read.
std::vector<int> process_affinity();

// Confines every thread of the process to `processors` (threads started later inherit it).
// Throws std::runtime_error with the system's reason when it cannot be set.
void set_process_affinity(const std::vector<int>& processors);

} // namespace platform
