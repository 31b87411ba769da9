#pragma once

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

} // namespace platform
