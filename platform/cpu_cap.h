#pragma once
// A hard cap on the processor time of the current process, and nothing else: on Windows a
// new unnamed job object holding only this process, on Linux a new cgroup holding only it.

#include <cstdint>
#include <memory>

namespace platform {

// The rate control record as Windows exchanges it (JOBOBJECT_CPU_RATE_CONTROL_INFORMATION,
// 8 bytes): flags first, then the rate in ten-thousandths of the whole computer's time.
struct CpuRate {
    std::uint32_t control_flags = 0;
    std::uint32_t cpu_rate = 0;
};
static_assert(sizeof(CpuRate) == 8);

// JOB_OBJECT_CPU_RATE_CONTROL_ENABLE (0x1) | JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP (0x4).
inline constexpr std::uint32_t CPU_RATE_HARD_CAP_FLAGS = 5;
// A rate of 10000 is all processor time of all logical processors.
inline constexpr int CPU_RATE_SCALE = 10000;

// Holds the cap for as long as it lives. What its end does is the platform's business: the
// Linux group is left and removed (the process returns to its original group); a Windows job
// keeps the process until it exits.
class CpuCap {
public:
    explicit CpuCap(CpuRate read_back) : read_back_(read_back) {}
    CpuCap(const CpuCap&) = delete;
    CpuCap& operator=(const CpuCap&) = delete;
    virtual ~CpuCap() = default;

    // The flags and rate read back from the system right after the cap was put in place.
    CpuRate read_back() const { return read_back_; }

private:
    CpuRate read_back_;
};

// Puts the current process under a hard cap of `cpu_rate` ten-thousandths of the whole
// computer, `logical_processors` being the count the rate was computed with, and reads the
// cap back. Throws std::runtime_error naming the failing step and what is missing (no
// permission, no controller, the system's error code and text). Does not compare the read
// back values with the request: the caller does.
std::unique_ptr<CpuCap> apply_cpu_cap(int cpu_rate, int logical_processors);

} // namespace platform
