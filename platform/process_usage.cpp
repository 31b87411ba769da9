#include "platform/process_usage.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

UsageInterval usage_between(const UsageSnapshot& before, const UsageSnapshot& after,
                            const std::set<ProcessId>& own) {
    UsageInterval usage;
    const double seconds = after.taken_at - before.taken_at;
    if (!(seconds > 0.0)) {
        return usage;
    }
    usage.seconds = seconds;

    std::map<ProcessId, const ProcessTimes*> earlier;
    for (const ProcessTimes& process : before.processes) {
        earlier.emplace(process.pid, &process);
    }
    for (const ProcessTimes& process : after.processes) {
        if (own.contains(process.pid)) {
            continue;
        }
        double used = process.cpu_seconds;
        // An id given again to a new process carries another name or a smaller total.
        if (const auto it = earlier.find(process.pid);
            it != earlier.end() && it->second->name == process.name &&
            it->second->cpu_seconds <= process.cpu_seconds) {
            used -= it->second->cpu_seconds;
        }
        if (used > 0.0) {
            usage.others.push_back({process.pid, process.name, used / seconds * 100.0});
            usage.others_core_percent += usage.others.back().core_percent;
        }
    }
    std::sort(usage.others.begin(), usage.others.end(),
              [](const ProcessShare& a, const ProcessShare& b) {
                  if (a.core_percent != b.core_percent) {
                      return a.core_percent > b.core_percent;
                  }
                  return std::pair(a.name, a.pid) < std::pair(b.name, b.pid);
              });

    if (before.machine && after.machine && before.machine->steal_seconds &&
        after.machine->steal_seconds) {
        const double total = after.machine->total_seconds - before.machine->total_seconds;
        const double steal = *after.machine->steal_seconds - *before.machine->steal_seconds;
        if (total > 0.0 && steal >= 0.0) {
            usage.steal_percent = steal / total * 100.0;
        }
    }
    if (before.cpu_pressure && after.cpu_pressure &&
        after.cpu_pressure->some_total_us >= before.cpu_pressure->some_total_us) {
        const auto waited_us =
            after.cpu_pressure->some_total_us - before.cpu_pressure->some_total_us;
        usage.cpu_pressure_percent = static_cast<double>(waited_us) / 1e6 / seconds * 100.0;
    }
    return usage;
}

} // namespace platform
