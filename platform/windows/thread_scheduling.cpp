#include "platform/thread_scheduling.h"

namespace platform {

const char* scheduling_policy_name(int) {
    return "";
}

ThreadScheduling current_thread_scheduling() noexcept {
    // The WASAPI driver's thread is boosted through MMCSS, which the thread priority does not
    // show reliably; nothing is claimed rather than a guess.
    return {};
}

} // namespace platform
