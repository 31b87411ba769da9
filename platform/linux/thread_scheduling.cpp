/*
 * Reports how threads are scheduled, by two routes. The calling thread asks the kernel directly
 * through the sched_* calls, while other threads and whole processes are read from the stat texts
 * under /proc and parsed by proc::pid_stat. Both routes classify a policy number with the same
 * helper, so "real-time" means SCHED_FIFO or SCHED_RR in either result.
 */
#include "platform/thread_scheduling.h"

#include "platform/linux/proc_text.h"

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform {

const char* scheduling_policy_name(int policy) {
    // The kernel may report the reset-on-fork flag as an extra bit in the policy number; without
    // the mask, SCHED_FIFO with that bit set would match no case.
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
        // Empty rather than null, so process_threads_scheduling can test the first character.
        return "";
    }
}

namespace {

bool realtime_policy(int policy) {
    return (policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO ||
           (policy & ~SCHED_RESET_ON_FORK) == SCHED_RR;
}

} // namespace

ThreadScheduling current_thread_scheduling() noexcept {
    // With pid 0 the sched_* calls answer for the calling thread; pthread_getschedparam would
    // do the same but takes the thread descriptor's lock.
    const int policy = sched_getscheduler(0);
    sched_param param{};
    if (policy < 0 || sched_getparam(0, &param) != 0) {
        return {};
    }
    // The policy is passed on unmasked, so a reset-on-fork bit stays visible in it.
    return {true, realtime_policy(policy), policy, param.sched_priority};
}

namespace {

// Absent both when the file cannot be opened and when its text does not parse, as when a thread
// ends between the open and the read.
std::optional<proc::PidStat> stat_at(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return proc::pid_stat(text);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

ThreadId current_thread_id() noexcept {
    return static_cast<ThreadId>(syscall(SYS_gettid));
}

std::optional<int> thread_processor(ThreadId thread) {
    const auto stat = stat_at("/proc/self/task/" + std::to_string(thread) + "/stat");
    return stat ? stat->processor : std::nullopt;
}

std::optional<ProcessThreadsScheduling> process_threads_scheduling(std::uint32_t process) {
    // The policy field of each thread's stat (field 41) can be read for another user's process
    // too, where sched_getscheduler would need no more than that but races thread ids.
    const std::string tasks = "/proc/" + std::to_string(process) + "/task";
    const std::unique_ptr<DIR, DirCloser> dir(opendir(tasks.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    ProcessThreadsScheduling result;
    while (const dirent* entry = readdir(dir.get())) {
        // Thread folders are named by number; this skips "." and "..".
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const auto stat = stat_at(tasks + "/" + entry->d_name + "/stat");
        if (!stat) {
            continue; // ended while listed
        }
        ++result.threads;
        if (realtime_policy(stat->policy)) {
            ++result.realtime;
        }
        const char* name = scheduling_policy_name(stat->policy);
        // SCHED_DEADLINE, number 6, has no case above and is listed as "policy 6".
        const std::string policy = *name != '\0' ? name : "policy " + std::to_string(stat->policy);
        // Each policy is listed once, in the order first met: threads with FIFO, OTHER, FIFO give
        // two entries but a realtime count of 2.
        if (std::find(result.policies.begin(), result.policies.end(), policy) ==
            result.policies.end()) {
            result.policies.push_back(policy);
        }
    }
    // The folder opened but no thread in it could be read, so the answer is absent rather than a
    // count of zero.
    if (result.threads == 0) {
        return std::nullopt;
    }
    return result;
}

} // namespace platform
