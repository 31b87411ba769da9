/*
 * Reads and sets the process's processor affinity through the kernel's per-thread masks, held in
 * heap-allocated sets because a fixed cpu_set_t ends at CPU_SETSIZE. Reading asks for the calling
 * thread's mask and retries with a doubled set when the kernel finds it too small. Setting sizes
 * one set to the highest processor asked for, then applies it to each thread that
 * threads::for_every_thread visits.
 */
#include "platform/affinity.h"

#include "base/errno_error.h"
#include "platform/linux/thread_list.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};
using CpuSet = std::unique_ptr<cpu_set_t, CpuSetFree>;

CpuSet allocate(int processors) {
    CpuSet set(CPU_ALLOC(static_cast<std::size_t>(processors)));
    if (!set) {
        throw std::runtime_error("Out of memory for a processor set");
    }
    // CPU_ALLOC does not clear its memory; stale bits would name processors nobody asked for.
    CPU_ZERO_S(CPU_ALLOC_SIZE(static_cast<std::size_t>(processors)), set.get());
    return set;
}

// A sysconf failure (-1) also ends up at CPU_SETSIZE.
int initial_capacity() {
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    return configured > CPU_SETSIZE ? static_cast<int>(configured) : CPU_SETSIZE;
}

} // namespace

std::vector<int> process_affinity() {
    // The calling thread's mask stands for the process: set_process_affinity keeps all
    // threads alike. The kernel refuses a mask smaller than its own with EINVAL; grow then.
    for (int capacity = initial_capacity();; capacity *= 2) {
        const CpuSet set = allocate(capacity);
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(capacity));
        if (sched_getaffinity(0, bytes, set.get()) == 0) {
            std::vector<int> processors;
            for (int cpu = 0; cpu < capacity; ++cpu) {
                if (CPU_ISSET_S(static_cast<std::size_t>(cpu), bytes, set.get())) {
                    processors.push_back(cpu);
                }
            }
            return processors;
        }
        // Bounds the doubling: from 1024, a set of 1048576 may still grow, so 2097152 is the last
        // size tried.
        if (errno != EINVAL || capacity > (1 << 20)) {
            base::throw_errno("Could not read the processor affinity", errno);
        }
    }
}

void set_process_affinity(const std::vector<int>& processors) {
    if (processors.empty()) {
        throw std::runtime_error("Could not set the processor affinity: no processor given");
    }
    int capacity = initial_capacity();
    for (const int cpu : processors) {
        if (cpu < 0) {
            base::throw_errno("Could not set the processor affinity", EINVAL);
        }
        // Processor n is bit n, so processor 1500 needs room for 1501.
        capacity = std::max(capacity, cpu + 1);
    }
    const CpuSet set = allocate(capacity);
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(capacity));
    for (const int cpu : processors) {
        CPU_SET_S(static_cast<std::size_t>(cpu), bytes, set.get());
    }
    // The callback hands errno back as its result, 0 meaning success.
    const int error = threads::for_every_thread(
        [&](pid_t tid) { return sched_setaffinity(tid, bytes, set.get()) == 0 ? 0 : errno; });
    if (error != 0) {
        base::throw_errno("Could not set the processor affinity", error);
    }
}

} // namespace platform
