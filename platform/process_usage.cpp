/*
 * Turns processor time counters into shares of a core. usage_between subtracts an earlier
 * snapshot's totals from a later one's and divides by the time between them. combined_usage turns
 * such shares back into seconds, adds them up and divides by the summed length, so a long interval
 * weighs more than a short one. Both work on their arguments alone and sort their result with the
 * same helper.
 */
#include "platform/process_usage.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform {
namespace {

// Busiest first; among equals by name and id, so that a listing does not depend on the order
// the system gave.
void sort_busiest_first(std::vector<ProcessShare>& processes) {
    std::sort(processes.begin(), processes.end(), [](const ProcessShare& a, const ProcessShare& b) {
        // Compared exactly: a tolerance would not be transitive, and std::sort needs a strict weak
        // ordering.
        if (a.core_percent != b.core_percent) {
            return a.core_percent > b.core_percent;
        }
        return std::pair(a.name, a.pid) < std::pair(b.name, b.pid);
    });
}

} // namespace

UsageInterval usage_between(const UsageSnapshot& before, const UsageSnapshot& after,
                            const std::set<ProcessId>& own) {
    UsageInterval usage;
    const double seconds = after.taken_at - before.taken_at;
    // Negated so that a NaN is turned away along with zero and negative lengths; the divisions by
    // seconds below rely on it.
    if (!(seconds > 0.0)) {
        return usage;
    }
    usage.seconds = seconds;

    // Points into before.processes, which must stay unchanged while the map is in use.
    std::map<ProcessId, const ProcessTimes*> earlier;
    for (const ProcessTimes& process : before.processes) {
        earlier.emplace(process.pid, &process);
    }
    for (const ProcessTimes& process : after.processes) {
        if (own.contains(process.pid)) {
            continue;
        }
        // Starts from the whole total, which stands unless an earlier reading of the same process
        // is found to subtract.
        double used = process.cpu_seconds;
        // An id given again to a new process carries another name or a smaller total.
        if (const auto it = earlier.find(process.pid);
            it != earlier.end() && it->second->name == process.name &&
            it->second->cpu_seconds <= process.cpu_seconds) {
            used -= it->second->cpu_seconds;
        }
        if (used > 0.0) {
            // 3.0 s before and 3.5 s after, 2 s apart, give 0.5 / 2 * 100 = 25; several busy
            // threads can take a process past 100.
            usage.others.push_back({process.pid, process.name, used / seconds * 100.0,
                                    process.kernel_thread, process.processor});
            usage.others_core_percent += usage.others.back().core_percent;
        }
    }
    sort_busiest_first(usage.others);

    if (before.machine && after.machine && before.machine->steal_seconds &&
        after.machine->steal_seconds) {
        const double total = after.machine->total_seconds - before.machine->total_seconds;
        const double steal = *after.machine->steal_seconds - *before.machine->steal_seconds;
        // Counters that stood still or ran backwards leave the figure absent, not zero.
        if (total > 0.0 && steal >= 0.0) {
            usage.steal_percent = steal / total * 100.0;
        }
    }
    // The totals are unsigned, so a smaller later one would wrap to a huge wait if subtracted.
    if (before.cpu_pressure && after.cpu_pressure &&
        after.cpu_pressure->some_total_us >= before.cpu_pressure->some_total_us) {
        const auto waited_us =
            after.cpu_pressure->some_total_us - before.cpu_pressure->some_total_us;
        usage.cpu_pressure_percent = static_cast<double>(waited_us) / 1e6 / seconds * 100.0;
    }
    return usage;
}

UsageInterval combined_usage(const std::vector<UsageInterval>& intervals) {
    UsageInterval combined;
    struct Busy {
        double seconds = 0.0;
        bool kernel_thread = false;
    };
    std::map<std::pair<ProcessId, std::string>, Busy> busy;
    double steal_seconds = 0.0;
    double waited_seconds = 0.0;
    bool every_steal = !intervals.empty();
    bool every_pressure = !intervals.empty();
    for (const UsageInterval& interval : intervals) {
        // Skipped before the flags below are touched, so an interval without length does not cost
        // the others their steal and pressure figures.
        if (!(interval.seconds > 0.0)) {
            continue;
        }
        combined.seconds += interval.seconds;
        for (const ProcessShare& process : interval.others) {
            Busy& process_busy = busy[{process.pid, process.name}];
            // 50 percent over 2 s and 20 percent over 8 s make 1.0 + 1.6 = 2.6 s, so 26 percent of
            // the 10 s, not the plain mean of 35.
            process_busy.seconds += process.core_percent / 100.0 * interval.seconds;
            process_busy.kernel_thread = process_busy.kernel_thread || process.kernel_thread;
        }
        every_steal = every_steal && interval.steal_percent.has_value();
        every_pressure = every_pressure && interval.cpu_pressure_percent.has_value();
        // The zero for a missing figure never shows: its flag is already false, and the sum is
        // then dropped.
        steal_seconds += interval.steal_percent.value_or(0.0) / 100.0 * interval.seconds;
        waited_seconds += interval.cpu_pressure_percent.value_or(0.0) / 100.0 * interval.seconds;
    }
    if (!(combined.seconds > 0.0)) {
        return {};
    }
    for (const auto& [key, process] : busy) {
        // The processor stays none here, since the intervals may have found the process on
        // different ones.
        combined.others.push_back({key.first, key.second,
                                   process.seconds / combined.seconds * 100.0,
                                   process.kernel_thread});
        combined.others_core_percent += combined.others.back().core_percent;
    }
    sort_busiest_first(combined.others);
    if (every_steal) {
        combined.steal_percent = steal_seconds / combined.seconds * 100.0;
    }
    if (every_pressure) {
        combined.cpu_pressure_percent = waited_seconds / combined.seconds * 100.0;
    }
    return combined;
}

} // namespace platform
