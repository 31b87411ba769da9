#pragma once
// What else used the processor while the check ran: two cheap readings of every process's
// processor time, some time apart, and the share of a core each used between them. Meant for
// a sampling thread about once a second, never the audio thread (it lists every process).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::uint32_t;

struct ProcessTimes {
    ProcessId pid = 0;
    // The program's name: Linux's comm, or where the kernel cut that to 15 characters the
    // file name its command line starts with; Windows's file name.
    std::string name;
    double cpu_seconds = 0.0;   // user plus system, since the process started
    bool kernel_thread = false; // part of the kernel: no program the user could close
    // The logical processor its main thread last ran on; none where the system does not tell.
    std::optional<int> processor = std::nullopt;
};

// The whole machine's processor time, summed over every logical processor.
struct MachineTimes {
    double total_seconds = 0.0;
    double idle_seconds = 0.0; // with time waiting for the disk
    // Taken by the host of a virtual machine; none where the system does not count it.
    std::optional<double> steal_seconds;
};

// Linux's pressure stall figures for the processor: how long runnable tasks waited.
struct CpuPressure {
    double some_avg10_percent = 0.0; // the kernel's own 10-second average
    std::uint64_t some_total_us = 0; // cumulative
};

struct UsageSnapshot {
    double taken_at = 0.0; // monotonic seconds
    std::vector<ProcessTimes> processes;
    std::optional<MachineTimes> machine;
    std::optional<CpuPressure> cpu_pressure; // none where the kernel has no pressure files
};

// Every process this user can see. A process that ends or cannot be read while being listed is
// left out.
UsageSnapshot usage_snapshot();

struct ProcessShare {
    ProcessId pid = 0;
    std::string name;
    double core_percent = 0.0; // 100: one logical processor busy all the time
    bool kernel_thread = false;
    std::optional<int> processor = std::nullopt; // as the later reading found it
};

struct UsageInterval {
    double seconds = 0.0;
    std::vector<ProcessShare> others; // those that used any time, the busiest first
    double others_core_percent = 0.0; // all of them together
    // The host's share of all processor time; none unless both readings count it.
    std::optional<double> steal_percent;
    // The share of the interval during which some runnable task waited for a processor.
    std::optional<double> cpu_pressure_percent;
};

// True for the processes of the sound system itself (its server and session manager): busy
// because they play the check's own sound, never a program for the user to close.
bool is_sound_system(const std::string& name);

// This process and the one that started it: the worker and the program that supervises it,
// whose work is the check's own.
std::set<ProcessId> own_processes();

// The usage between two snapshots of the same machine, leaving out `own` (the program's own
// processes). A process is the same in both when its id and name match; one seen only in
// `after` started during the interval and counts whole. An interval that does not run forward
// gives nothing.
UsageInterval usage_between(const UsageSnapshot& before, const UsageSnapshot& after,
                            const std::set<ProcessId>& own);

// Several intervals as one of their summed length (the live phases of a check, with the
// offline phases between them left out): each process's share is its time in all of them over
// their whole length, matched by id and name. Steal and pressure count only when every
// interval has them.
UsageInterval combined_usage(const std::vector<UsageInterval>& intervals);

} // namespace platform
