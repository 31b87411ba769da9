#include "platform/thread_scheduling.h"

#include <sched.h>

namespace platform {

const char* scheduling_policy_name(int policy) {
    switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_OTHER:
        return "SCHED_OTHER";
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    case SCHED_BATCH:
        return "SCHED_BATCH";
    case SCHED_IDLE:
        return "SCHED_IDLE";
    default:
        return "";
    }
}

ThreadScheduling current_thread_scheduling() noexcept {
    // With pid 0 the sched_* calls answer for the calling thread; pthread_getschedparam would
    // do the same but takes the thread descriptor's lock.
    const int policy = sched_getscheduler(0);
    sched_param param{};
    if (policy < 0 || sched_getparam(0, &param) != 0) {
        return {};
    }
    const bool realtime = (policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
                          (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR;
    return {true, realtime, policy, param.sched_priority};
}

} // namespace platform
