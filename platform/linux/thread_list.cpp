#include "platform/linux/thread_list.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0) {
            tids.push_back(static_cast<pid_t>(tid));
        }
    }
    return tids;
}

} // namespace

int for_every_thread(const std::function<int(pid_t)>& apply) {
    std::set<pid_t> done;
    for (;;) {
        std::vector<pid_t> tids = listed_threads();
        if (tids.empty() && done.empty()) {
            tids.push_back(gettid()); // no /proc: at least this thread
        }
        bool found_new = false;
        for (const pid_t tid : tids) {
            if (!done.insert(tid).second) {
                continue;
            }
            found_new = true;
            const int error = apply(tid);
            if (error != 0 && error != ESRCH) {
                return error;
            }
        }
        if (!found_new) {
            return 0;
        }
    }
}

} // namespace platform::threads
