/*
 * Applies a function to each thread of the process, though threads may start and end meanwhile.
 * for_every_thread takes listing after listing from listed_threads, remembers the ids it has
 * handled, and stops at the first pass that brings no new one.
 */
#include "platform/linux/thread_list.h"

#include "platform/linux/proc_text.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace platform::threads {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::vector<pid_t> listed_threads() {
    std::vector<pid_t> tids;
    const std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/self/task"));
    if (!dir) {
        return tids;
    }
    while (const dirent* entry = readdir(dir.get())) {
        // Besides the thread ids: "." and "..".
        const auto tid = proc::decimal_number(entry->d_name);
        if (tid && *tid > 0 && *tid <= std::numeric_limits<pid_t>::max()) {
            tids.push_back(static_cast<pid_t>(*tid));
        }
    }
    return tids;
}

} // namespace

int for_every_thread(const std::function<int(pid_t)>& apply) {
    std::set<pid_t> done;
    for (;;) {
        std::vector<pid_t> tids = listed_threads();
        // Only the first pass can get here, as `done` is filled afterwards. The next empty listing
        // then ends the loop.
        if (tids.empty() && done.empty()) {
            tids.push_back(gettid()); // no /proc: at least this thread
        }
        bool found_new = false;
        for (const pid_t tid : tids) {
            // If pass one lists 10 and 11 and pass two 10, 11 and 12, only 12 is handled in pass
            // two.
            if (!done.insert(tid).second) {
                continue;
            }
            found_new = true;
            const int error = apply(tid);
            if (error != 0 && error != ESRCH) {
                // Threads handled before the error keep their new setting.
                return error;
            }
        }
        if (!found_new) {
            return 0;
        }
    }
}

} // namespace platform::threads
