#pragma once
// Parsing of the kernel's /proc texts, kept apart from the reading so fixtures can test it.

#include "platform/system_facts.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::proc {

// The value of the first "model name" line of /proc/cpuinfo as the kernel wrote it after
// "model name\t: " (no trimming); empty when there is none.
std::string cpuinfo_model_name(std::string_view cpuinfo);

// Distinct (physical id, core id) pairs over the processor blocks of /proc/cpuinfo; absent
// when the kernel lists no core ids (many ARM kernels).
std::optional<int> cpuinfo_physical_cores(std::string_view cpuinfo);

// MemTotal and MemAvailable of /proc/meminfo, in bytes; absent when either is missing.
std::optional<MemorySnapshot> meminfo_snapshot(std::string_view meminfo);

} // namespace platform::proc
