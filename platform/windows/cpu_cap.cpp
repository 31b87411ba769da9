// The processor time cap as a job object: a new, unnamed job holding only this process,
// with a hard CPU rate limit. The job is never closed before the process ends, so the cap
// lasts as long as the process.

#include "platform/cpu_cap.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// JobObjectCpuRateControlInformation.
constexpr auto CPU_RATE_CONTROL_CLASS = static_cast<JOBOBJECTINFOCLASS>(15);
static_assert(sizeof(CpuRate) == sizeof(JOBOBJECT_CPU_RATE_CONTROL_INFORMATION));

class JobCap final : public CpuCap {
public:
    JobCap(CpuRate read_back, win::UniqueHandle job) : CpuCap(read_back), job_(std::move(job)) {}

private:
    // The caller keeps the cap until the process ends. Closing the handle would not take
    // the process out of the job anyway: nothing can.
    win::UniqueHandle job_;
};

[[noreturn]] void fail(const char* call, DWORD error) {
    win::throw_error(std::string("CPU cap: ") + call + " failed", error);
}

} // namespace

std::unique_ptr<CpuCap> apply_cpu_cap(int cpu_rate, int logical_processors) {
    if (cpu_rate < 1 || cpu_rate > CPU_RATE_SCALE || logical_processors < 1) {
        throw std::runtime_error("CPU cap: invalid rate " + std::to_string(cpu_rate) + " for " +
                                 std::to_string(logical_processors) + " processors");
    }
    // Each failing call's last-error code is taken at once, before anything else can change
    // it. After a failure the job stays open, and the process in it, until the process ends.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        fail("CreateJobObjectW", GetLastError());
    }
    CpuRate wanted{CPU_RATE_HARD_CAP_FLAGS, static_cast<std::uint32_t>(cpu_rate)};
    if (!SetInformationJobObject(job, CPU_RATE_CONTROL_CLASS, &wanted, sizeof wanted)) {
        fail("SetInformationJobObject", GetLastError());
    }
    if (!AssignProcessToJobObject(job, GetCurrentProcess())) {
        fail("AssignProcessToJobObject", GetLastError());
    }
    CpuRate read_back{};
    if (!QueryInformationJobObject(job, CPU_RATE_CONTROL_CLASS, &read_back, sizeof read_back,
                                   nullptr)) {
        fail("QueryInformationJobObject", GetLastError());
    }
    return std::make_unique<JobCap>(read_back, win::UniqueHandle(job));
}

} // namespace platform
