#include "platform/process_usage.h"

#include "base/integer_text.h"
#include "platform/clock.h"
#include "platform/linux/kernel_tree.h"
#include "platform/linux/proc_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
namespace {

struct ProcDirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The first 4 KiB of a kernel file, read in one go into `buffer` without the allocations of a
// stream: the sampler reads one per process every second, and every line it needs comes
// first. Empty when it cannot be read (the process has ended, or the system hides it).
std::string_view read_small(const std::string& path, std::string& buffer) {
    buffer.resize(4096);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    return {buffer.data(), filled};
}

// The process id a /proc entry is named after; none for the other entries.
std::optional<ProcessId> pid_named(std::string_view name) {
    const auto number = base::parse_decimal_integer(name);
    if (!number || number->negative || name.front() == '+' || number->saturated == 0 ||
        number->saturated > 0xffffffffu) {
        return std::nullopt;
    }
    return static_cast<ProcessId>(number->saturated);
}

} // namespace

namespace tree {

UsageSnapshot usage_snapshot_under(const std::filesystem::path& root, double taken_at) {
    UsageSnapshot snapshot;
    snapshot.taken_at = taken_at;
    const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string proc = (root / "proc").string();
    std::string buffer;

    if (const std::unique_ptr<DIR, ProcDirCloser> dir(opendir(proc.c_str())); dir) {
        while (const dirent* entry = readdir(dir.get())) {
            const auto pid = pid_named(entry->d_name);
            if (!pid) {
                continue;
            }
            const std::string folder = proc + "/" + entry->d_name;
            auto stat = proc::pid_stat(read_small(folder + "/stat", buffer));
            if (!stat) {
                continue;
            }
            // Only a name of the comm's full length can have been cut, so the few such
            // processes cost one more small read each.
            if (stat->name.size() == proc::COMM_LENGTH && !stat->kernel_thread) {
                if (auto whole = proc::whole_program_name(read_small(folder + "/cmdline", buffer),
                                                          stat->name)) {
                    stat->name = std::move(*whole);
                }
            }
            snapshot.processes.push_back(
                {*pid, stat->name,
                 static_cast<double>(stat->user_ticks + stat->system_ticks) * tick,
                 stat->kernel_thread, stat->processor});
        }
    }
    if (const auto ticks = proc::stat_cpu_ticks(read_small(proc + "/stat", buffer))) {
        snapshot.machine = MachineTimes{static_cast<double>(ticks->total) * tick,
                                        static_cast<double>(ticks->idle) * tick, std::nullopt};
        if (ticks->steal) {
            snapshot.machine->steal_seconds = static_cast<double>(*ticks->steal) * tick;
        }
    }
    if (const auto some = proc::pressure_some(read_small(proc + "/pressure/cpu", buffer))) {
        snapshot.cpu_pressure = CpuPressure{some->avg10, some->total_us};
    }
    return snapshot;
}

} // namespace tree

UsageSnapshot usage_snapshot() {
    return tree::usage_snapshot_under("/", monotonic_seconds());
}

bool is_sound_system(const std::string& name) {
    // The names the servers give their processes (comm, 15 characters at most).
    static const std::set<std::string, std::less<>> names = {
        "pulseaudio", "pipewire", "pipewire-pulse", "wireplumber", "jackd", "jackdbus"};
    return names.contains(name);
}

std::set<ProcessId> own_processes() {
    return {static_cast<ProcessId>(getpid()), static_cast<ProcessId>(getppid())};
}

} // namespace platform
