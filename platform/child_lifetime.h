#pragma once
// Children that end with the process that started them, however it ends (a crash, a kill
// the process cannot catch, the task manager): the worker never measures on for an owner
// that is gone. Linux: the parent-death signal, set in the child before it runs the program;
// Windows: a job object that kills every process in it when its last handle closes, and the
// only handle is the owner's.

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

class ChildLifetime {
public:
    // Throws std::runtime_error when the system refuses (Windows: the job cannot be made).
    ChildLifetime();
    ~ChildLifetime();
    ChildLifetime(const ChildLifetime&) = delete;
    ChildLifetime& operator=(const ChildLifetime&) = delete;

    // In the child between fork and exec, where only async-signal-safe calls belong (POSIX
    // only; nothing on Windows). The child gets a process group of its own, so that Ctrl-C
    // typed in a terminal reaches only the owner, which decides what to do with it; SIGKILL
    // when the owner dies; and an immediate exit when the owner is already gone.
    void in_child() const noexcept;

    // After the child has started: Windows puts it into the job; nothing on Linux. Throws
    // std::runtime_error with the system's reason when that fails.
    void adopt(std::int64_t child_pid);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// This process's id, as the system's process listing shows it.
std::int64_t current_process_id();

// Whether a process with this id is running (a process the caller may not signal counts as
// running).
bool process_running(std::int64_t pid);

// Whether `path` is a folder itself (not a link to one) whose owner is the current user.
bool is_own_folder(const std::filesystem::path& path);

} // namespace platform
