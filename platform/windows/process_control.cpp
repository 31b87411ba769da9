#include "platform/process_control.h"

#include "platform/windows/windows_error.h"

#include <windows.h>
// After windows.h, which they build on.
#include <mmsystem.h>
#include <psapi.h>

namespace platform {
namespace {

double seconds_of(const FILETIME& time) {
    const std::uint64_t ticks =
        (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; // 100 ns each
    return static_cast<double>(ticks) / 1e7;
}

} // namespace

bool request_timer_resolution() {
    return timeBeginPeriod(1) == TIMERR_NOERROR;
}

void release_timer_resolution() {
    timeEndPeriod(1);
}

bool raise_process_priority() {
    // Windows lets every user raise its own process to the high class, so a refusal is a
    // real failure of the run, reported with the system's message.
    if (!SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS)) {
        win::throw_error("Could not raise the process priority", GetLastError());
    }
    return true;
}

double process_cpu_seconds() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return seconds_of(kernel) + seconds_of(user);
}

std::uint64_t process_resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return counters.WorkingSetSize;
}

} // namespace platform
