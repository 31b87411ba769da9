#include "platform/thread_scheduling.h"

#include <windows.h>

namespace platform {

const char* scheduling_policy_name(int) {
    return "";
}

ThreadScheduling current_thread_scheduling() noexcept {
    // The WASAPI driver's thread is boosted through MMCSS, which the thread priority does not
    // show reliably; nothing is claimed rather than a guess.
    return {};
}

ThreadId current_thread_id() noexcept {
    return GetCurrentThreadId();
}

std::optional<int> thread_processor(ThreadId) {
    // GetCurrentProcessorNumber answers for the calling thread only.
    return std::nullopt;
}

std::optional<ProcessThreadsScheduling> process_threads_scheduling(std::uint32_t) {
    // Windows has no scheduling policy to name (see current_thread_scheduling).
    return std::nullopt;
}

} // namespace platform
