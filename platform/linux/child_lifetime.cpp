#include "platform/child_lifetime.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct ChildLifetime::State {
    // Taken before any fork, so the child compares with its real parent, not its own view.
    pid_t owner = getpid();
};

ChildLifetime::ChildLifetime() : state_(std::make_unique<State>()) {}

ChildLifetime::~ChildLifetime() = default;

void ChildLifetime::in_child() const noexcept {
    setpgid(0, 0);
    // The signal goes when the thread that forked ends; the owner forks from its main thread,
    // which lives as long as the process. It survives the exec of the worker.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An owner that died before the line above is never signalled for: the child has then
    // already been handed to another parent.
    if (getppid() != state_->owner) {
        _exit(1);
    }
}

void ChildLifetime::adopt(std::int64_t) {}

std::int64_t current_process_id() {
    return getpid();
}

bool process_running(std::int64_t pid) {
    if (pid <= 0 || pid != static_cast<pid_t>(pid)) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool is_own_folder(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

} // namespace platform
