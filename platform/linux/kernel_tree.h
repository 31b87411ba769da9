#pragma once
// The readings behind process_usage.h and audio_system_facts.h, taken from the kernel's files
// below a root folder: "/" for the running system, a folder of small files for tests.

#include "platform/audio_system_facts.h"
#include "platform/process_usage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::tree {

// Every readable /proc/[pid]/stat below `root`, /proc/stat and /proc/pressure/cpu, stamped
// `taken_at`.
UsageSnapshot usage_snapshot_under(const std::filesystem::path& root, double taken_at);

// What the facts take from system calls rather than files.
struct CallFacts {
    std::optional<ResourceLimit> realtime_priority_limit; // getrlimit(RLIMIT_RTPRIO)
    std::optional<ResourceLimit> locked_memory_limit;     // getrlimit(RLIMIT_MEMLOCK)
    std::vector<unsigned> group_ids;                      // getgroups and the effective group
    std::optional<unsigned> audio_group_id;               // getgrnam("audio"); none: no group
    std::string kernel_version;                           // uname(2)'s version text
    std::optional<ResourceLimit> realtime_time_limit;     // getrlimit(RLIMIT_RTTIME)
};
CallFacts call_facts();

// The files below `root` come first; the calls stand in where a file is missing.
AudioSystemFacts audio_system_facts_under(const std::filesystem::path& root,
                                          const CallFacts& calls);

} // namespace platform::tree
