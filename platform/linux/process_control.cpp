#include "platform/process_control.h"

#include "base/text_file.h"
#include "platform/linux/proc_text.h"
#include "platform/linux/thread_list.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// Nice -10 is the Linux counterpart of Windows' HIGH_PRIORITY_CLASS: well above normal, yet
// below the values reserved for system daemons and far from real-time scheduling.
constexpr int RAISED_NICE = -10;

} // namespace

bool request_timer_resolution() {
    return false;
}

void release_timer_resolution() {}

bool raise_process_priority() {
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) {
        return false;
    }
    const int target = std::min(current, RAISED_NICE); // never lower a higher priority
    // Nice values belong to threads on Linux, so every thread gets the new value.
    const int error = threads::for_every_thread([target](pid_t tid) {
        return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target) == 0 ? 0 : errno;
    });
    return error == 0;
}

double process_cpu_seconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0.0;
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uint64_t process_resident_bytes() {
    // /proc/self/statm: size, then resident, in pages.
    const auto text = base::read_file("/proc/self/statm");
    if (!text) {
        return 0;
    }
    const auto resident_pages = proc::statm_resident_pages(*text);
    if (!resident_pages) {
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    return *resident_pages * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

} // namespace platform
