#pragma once
// The worker's restriction profiles: "normal", "single_core", "quarter_core", "tenth_core".

#include "diagnostic_records/records.h"
#include "platform/cpu_cap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// The facilities a profile uses, so the profile logic can be tried against a scripted
// system. The real one forwards to platform/.
class ProfileSystem {
public:
    virtual ~ProfileSystem() = default;
    virtual std::vector<int> process_affinity() = 0;
    virtual void set_process_affinity(const std::vector<int>& processors) = 0;
    virtual std::optional<int> logical_processor_count() = 0;
    virtual std::unique_ptr<platform::CpuCap> apply_cpu_cap(int cpu_rate,
                                                            int logical_processors) = 0;
};
ProfileSystem& real_profile_system();

struct AppliedProfile {
    TestProfile profile;
    std::unique_ptr<platform::CpuCap> cap; // capped modes only; keep it until the worker ends
};

// Applies `mode` (compared exactly) to the current process. Throws std::runtime_error with
// "Unknown calibration test profile", "Could not verify single-core restriction",
// "CPU cap verification failed" or the facility's own failure; steps taken are not undone.
AppliedProfile apply_test_profile(const std::string& mode);
AppliedProfile apply_test_profile(const std::string& mode, ProfileSystem& system);

// 10000 x fraction / logical processors, nearest whole number with halves to even, at least 1.
int cpu_rate_for(double fraction, int logical_processors);

} // namespace diagnostic
