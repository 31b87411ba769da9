#pragma once
// Parsing of the kernel's /proc texts, kept apart from the reading so fixtures can test it.

#include "platform/system_facts.h"

#include <cstddef>
#include <cstdint>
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

struct PidStat {
    std::string name; // the comm, as the kernel wrote it between the parentheses
    std::uint64_t user_ticks = 0;
    std::uint64_t system_ticks = 0;
    bool kernel_thread = false;   // PF_KTHREAD in the flags (field 9)
    std::optional<int> processor; // the one it last ran on (field 39); none when not given
    int policy = 0;               // the scheduling policy (field 41); 0 when not given
};
// The name, processor time, last processor and policy of /proc/[pid]/stat (or of one of its
// threads, /proc/[pid]/task/[tid]/stat). The name may hold blanks and parentheses
// of its own: it runs from the first '(' to the last ')'. Absent when a field is missing or
// not a number.
std::optional<PidStat> pid_stat(std::string_view stat);

// The kernel keeps only a program's first 15 characters as its comm.
inline constexpr std::size_t COMM_LENGTH = 15;
// The program's whole name where `comm` was cut: the file name of the first word of
// /proc/[pid]/cmdline (its arguments are separated by NULs; a program that rewrote its own
// title may have blanks or "name: what it does" in it), when that name starts with `comm` and is
// longer. Absent otherwise: a program that renamed itself keeps the name the kernel gave.
std::optional<std::string> whole_program_name(std::string_view cmdline, std::string_view comm);

struct CpuTicks {
    std::uint64_t total = 0;            // every state but guest time, which user time already holds
    std::uint64_t idle = 0;             // idle and iowait
    std::optional<std::uint64_t> steal; // none from kernels before 2.6.11
};
// The machine-wide "cpu" line of /proc/stat; absent without one of at least four numbers.
std::optional<CpuTicks> stat_cpu_ticks(std::string_view stat);

struct PressureLine {
    double avg10 = 0.0;
    std::uint64_t total_us = 0;
};
// The "some" line of /proc/pressure/cpu; absent when it lacks avg10 or total.
std::optional<PressureLine> pressure_some(std::string_view pressure);

struct LimitLine {
    std::optional<std::uint64_t> soft; // none: "unlimited"
    std::optional<std::uint64_t> hard;
};
// The line of /proc/[pid]/limits named `name` ("Max realtime priority"); absent when there is
// none or its values are neither numbers nor "unlimited".
std::optional<LimitLine> limits_line(std::string_view limits, std::string_view name);

// Whether `word` stands whole among the blank-separated words of `text` (/proc/cmdline, the
// kernel's version text, the flags of /proc/cpuinfo).
bool has_word(std::string_view text, std::string_view word);

// The kernel's preemption model from /sys/kernel/debug/sched/preempt, which marks the one in
// use in parentheses ("none voluntary (full)"): "full". Absent without a marked one.
std::optional<std::string> preempt_mode(std::string_view preempt);

// The preemption model the kernel's version text names ("#1 SMP PREEMPT_DYNAMIC ..."):
// "PREEMPT_RT", "PREEMPT_DYNAMIC" or "PREEMPT"; absent when it names none.
std::optional<std::string> version_preemption(std::string_view version);

// Whether the "flags" of /proc/cpuinfo mark a hypervisor; absent without a "flags" line (many
// ARM kernels).
std::optional<bool> cpuinfo_hypervisor(std::string_view cpuinfo);

// `word` as [+-] decimal digits and nothing else; absent when it is not that or does not fit.
std::optional<long long> decimal_number(std::string_view word);

// The first blank-separated word of `text` as a decimal_number: the setting files of the
// cgroup file system ("100000\n") and the "MemTotal" value of /proc/meminfo ("1024 kB").
std::optional<long long> first_number(std::string_view text);

// The resident pages of /proc/[pid]/statm ("size resident shared ..."); absent when either of
// the first two fields is not a count.
std::optional<std::uint64_t> statm_resident_pages(std::string_view statm);

struct CpuBandwidth {
    long long quota_us = 0; // -1: no limit
    long long period_us = 0;
};
// A cgroup v2 cpu.max: "25000 100000", or "max 100000" when there is no limit.
std::optional<CpuBandwidth> cpu_max(std::string_view text);

// Whether `item` stands whole in the comma-separated `list` ("cpu,cpuacct").
bool lists_item(std::string_view list, std::string_view item);

// The group path that /proc/self/cgroup ("hierarchy-id:controller-list:path" lines) gives for
// the v2 hierarchy (`unified`) or for the v1 hierarchy whose controller list holds "cpu";
// absent when no line matches.
std::optional<std::string> self_cgroup_path(std::string_view self_cgroup, bool unified);

} // namespace platform::proc
