#pragma once
// The Linux CPU cap: a new cgroup holding only this process, with a CPU bandwidth quota
// (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us / cpu.cfs_period_us).

#include "platform/cpu_cap.h"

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
std::optional<std::string> group_path_in(const std::string& self_cgroup_text, bool unified);

// The bandwidth that gives `cpu_rate` ten-thousandths of `logical_processors` processors
// over a 100 ms period, and the rate read back from such a pair.
struct Bandwidth {
    long long quota_us = 0;
    long long period_us = 0;
};
Bandwidth bandwidth_for(int cpu_rate, int logical_processors);
CpuRate rate_from(std::optional<Bandwidth> read_back, int logical_processors);

std::unique_ptr<CpuCap> apply_cap(int cpu_rate, int logical_processors, const Places& places);

} // namespace platform::cgroup
