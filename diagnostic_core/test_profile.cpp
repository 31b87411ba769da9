/*
 * Confines the current process to one processor and, for the fractional modes, adds a CPU rate cap
 * on top. apply_test_profile reads the original affinity, changes it, reads it back, then does the
 * same with the cap, and records what was confirmed in the returned profile. The system calls go
 * through ProfileSystem, so the order and the checks can run against a scripted one.
 */
#include "diagnostic_core/test_profile.h"

#include "platform/affinity.h"
#include "platform/system_facts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace diagnostic {
namespace {

class RealProfileSystem final : public ProfileSystem {
public:
    std::vector<int> process_affinity() override { return platform::process_affinity(); }
    void set_process_affinity(const std::vector<int>& processors) override {
        platform::set_process_affinity(processors);
    }
    std::optional<int> logical_processor_count() override {
        return platform::logical_processor_count();
    }
    std::unique_ptr<platform::CpuCap> apply_cpu_cap(int cpu_rate, int logical_processors) override {
        return platform::apply_cpu_cap(cpu_rate, logical_processors);
    }
};

// Empty for "single_core" as well as for unknown names; the caller tells them apart.
std::optional<double> core_fraction(const std::string& mode) {
    if (mode == "quarter_core") {
        return 0.25;
    }
    if (mode == "tenth_core") {
        return 0.1;
    }
    return std::nullopt;
}

} // namespace

ProfileSystem& real_profile_system() {
    static RealProfileSystem system;
    return system;
}

// The rate is a share of the whole machine, so a fraction of one core is divided by the processor
// count: 0.25 on 8 processors gives 312.5, which rounds to the even 312.
int cpu_rate_for(double fraction, int logical_processors) {
    if (logical_processors < 1) {
        throw std::invalid_argument("cpu_rate_for needs at least one logical processor");
    }
    // nearbyint rounds in the default mode, to nearest with ties to even.
    const double rate = std::nearbyint(platform::CPU_RATE_SCALE * fraction / logical_processors);
    // A tiny share could round to 0, so 1 is the floor.
    return std::max(1, static_cast<int>(rate));
}

AppliedProfile apply_test_profile(const std::string& mode) {
    return apply_test_profile(mode, real_profile_system());
}

AppliedProfile apply_test_profile(const std::string& mode, ProfileSystem& system) {
    const std::vector<int> initial = system.process_affinity();
    AppliedProfile applied;
    applied.profile.mode = mode;
    applied.profile.original_affinity = initial;
    applied.profile.affinity = initial;
    if (mode == "normal") {
        return applied;
    }
    const std::optional<double> fraction = core_fraction(mode);
    // Checked before the affinity is touched, so an unknown name leaves the process unchanged.
    if (mode != "single_core" && !fraction) {
        throw std::runtime_error("Unknown calibration test profile");
    }
    // back() below needs at least one entry.
    if (initial.empty()) {
        throw std::runtime_error("Could not verify single-core restriction");
    }

    const int chosen = initial.back();
    system.set_process_affinity({chosen});
    // Read back instead of assumed: the profile reports the affinity in force, and anything but
    // exactly the chosen processor is an error.
    const std::vector<int> confined = system.process_affinity();
    applied.profile.affinity = confined;
    if (confined != std::vector<int>{chosen}) {
        throw std::runtime_error("Could not verify single-core restriction");
    }
    if (!fraction) {
        return applied;
    }

    const std::optional<int> counted = system.logical_processor_count();
    // Falls back to the affinity list from before the confinement; the confined list would count 1
    // and make the cap far too generous.
    const int logical = counted && *counted > 0 ? *counted : static_cast<int>(initial.size());
    const int rate = cpu_rate_for(*fraction, logical);
    applied.cap = system.apply_cpu_cap(rate, logical);
    // A null cap yields a default CpuRate here, so it goes through the same comparison without
    // being dereferenced.
    const platform::CpuRate read_back =
        applied.cap ? applied.cap->read_back() : platform::CpuRate{};
    if (read_back.control_flags != platform::CPU_RATE_HARD_CAP_FLAGS ||
        read_back.cpu_rate != static_cast<std::uint32_t>(rate)) {
        throw std::runtime_error("CPU cap verification failed");
    }
    // Filled in only after the check, so these members describe a verified cap.
    applied.profile.cpu_rate = rate;
    applied.profile.cpu_rate_flags = read_back.control_flags;
    applied.profile.logical_processors = logical;
    applied.profile.target_core_fraction = *fraction;
    return applied;
}

} // namespace diagnostic
