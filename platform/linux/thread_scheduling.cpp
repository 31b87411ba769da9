#include "platform/thread_scheduling.h"

#include <sched.h>

namespace platform {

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
