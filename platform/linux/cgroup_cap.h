#pragma once
// The Linux CPU cap: a new cgroup holding only this process, with a CPU bandwidth quota
// (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us / cpu.cfs_period_us). Where v1 has realtime group
// scheduling (cpu.rt_runtime_us), the group also gets a realtime budget in the same
// proportion: the kernel refuses to move a realtime thread (FluidSynth's audio thread runs
// SCHED_FIFO when it may) into a group without one, and the quota alone would not cap it.

#include "platform/cpu_cap.h"
#include "platform/linux/proc_text.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::cgroup {

// Where the cgroup file systems are mounted and where the kernel tells this process's
// groups; tests point them at fixtures.
struct Places {
    std::filesystem::path root = "/sys/fs/cgroup";
    std::filesystem::path self_cgroup = "/proc/self/cgroup";
};

// The hierarchy that offers the cpu controller, and this process's group in it.
struct Hierarchy {
    bool unified = false;          // cgroup v2
    std::filesystem::path mount;   // e.g. /sys/fs/cgroup or /sys/fs/cgroup/cpu
    std::filesystem::path current; // this process's group directory below `mount`
};

// Throws std::runtime_error naming what is missing when no hierarchy offers the controller.
Hierarchy find_cpu_hierarchy(const Places& places);

// The group path that /proc/self/cgroup gives for the v2 hierarchy (`unified`) or for the v1
// hierarchy whose controller list holds "cpu"; absent when no line matches.
inline std::optional<std::string> group_path_in(const std::string& self_cgroup_text, bool unified) {
    return proc::self_cgroup_path(self_cgroup_text, unified);
}

// The bandwidth that gives `cpu_rate` ten-thousandths of `logical_processors` processors
// over a 100 ms period, and the rate read back from such a pair.
using Bandwidth = proc::CpuBandwidth;
Bandwidth bandwidth_for(int cpu_rate, int logical_processors);
CpuRate rate_from(std::optional<Bandwidth> read_back, int logical_processors);

// Realtime shares in the kernel's fixed point (its to_ratio): REALTIME_WHOLE is all of one
// processor's time, runtime / period otherwise.
inline constexpr int REALTIME_SHARE_SHIFT = 20;
inline constexpr long long REALTIME_WHOLE = 1LL << REALTIME_SHARE_SHIFT;

// The realtime share that a v1 group's children may still be given: the group's own
// cpu.rt_runtime_us / cpu.rt_period_us (-1, unlimited, counts as whole) less what its child
// groups other than `except` already hold. 0 when it cannot be read.
long long free_realtime_share(const std::filesystem::path& group,
                              const std::filesystem::path& except);

// The realtime runtime per `rt_period_us` for a group whose processor quota is `cpu`: the
// same share of a processor, bounded by `free_share`; never negative.
long long realtime_runtime_for(const Bandwidth& cpu, long long rt_period_us, long long free_share);

std::unique_ptr<CpuCap> apply_cap(int cpu_rate, int logical_processors, const Places& places);

} // namespace platform::cgroup
