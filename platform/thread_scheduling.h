#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How the system schedules the calling thread. `known` is false where the system has no
// policy to name (Windows: its audio boost, MMCSS, is not visible as a thread policy).
struct ThreadScheduling {
    bool known = false;
    bool realtime = false; // ahead of every normally scheduled thread (SCHED_FIFO, SCHED_RR)
    int policy = 0;        // the system's own number for the policy
    int priority = 0;      // the static priority within the policy (0 for normal threads)
};

// The system's name of a policy number ("SCHED_FIFO"); empty where it names none.
const char* scheduling_policy_name(int policy);

// Safe on an audio thread: no lock, no allocation, one or two system calls.
ThreadScheduling current_thread_scheduling() noexcept;

// A thread of this process, as the system numbers it (Linux's tid, Windows's thread id).
using ThreadId = std::uint64_t;

// The calling thread's id: one system call, so an audio thread reads it once, as it reads its
// scheduling.
ThreadId current_thread_id() noexcept;

// The logical processor the thread `thread` of this process last ran on, read from another
// thread (the worker's main thread, once a second); none where the system does not tell it
// (Windows tells only the calling thread's) or the thread has ended.
std::optional<int> thread_processor(ThreadId thread);

// How the threads of another process are scheduled, as anyone may read them: a server whose
// clients' realtime depends on its own.
struct ProcessThreadsScheduling {
    int threads = 0;  // those read
    int realtime = 0; // of them, with SCHED_FIFO or SCHED_RR
    // The policies' names, each once, in the order first seen ("SCHED_OTHER", "SCHED_FIFO").
    std::vector<std::string> policies;
};
// None where the process cannot be read (it ended, or the system has no such listing).
std::optional<ProcessThreadsScheduling> process_threads_scheduling(std::uint32_t process);

} // namespace platform
