#include "platform/affinity.h"

#include "platform/windows/windows_error.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// A process's affinity is a mask over the processors of its processor group.
constexpr int MASK_BITS = static_cast<int>(sizeof(DWORD_PTR) * 8);

} // namespace

std::vector<int> process_affinity() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
        win::throw_error("Could not read the processor affinity", GetLastError());
    }
    std::vector<int> processors;
    for (int cpu = 0; cpu < MASK_BITS; ++cpu) {
        if (process_mask & (DWORD_PTR{1} << cpu)) {
            processors.push_back(cpu);
        }
    }
    return processors;
}

void set_process_affinity(const std::vector<int>& processors) {
    if (processors.empty()) {
        throw std::runtime_error("Could not set the processor affinity: no processor given");
    }
    DWORD_PTR mask = 0;
    for (const int cpu : processors) {
        if (cpu < 0 || cpu >= MASK_BITS) {
            throw std::runtime_error("Could not set the processor affinity: processor " +
                                     std::to_string(cpu) + " is outside the processor group");
        }
        mask |= DWORD_PTR{1} << cpu;
    }
    // Applies to every thread of the process, those running and those started later.
    if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) {
        win::throw_error("Could not set the processor affinity", GetLastError());
    }
}

} // namespace platform
