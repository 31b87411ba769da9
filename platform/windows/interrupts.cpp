#include "platform/interrupts.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <type_traits>

namespace platform {
namespace {

// The system ends the process about 5 s after a close, log-off or shut-down event is handed
// to the handler; the program's own clean-up must fit well inside that.
constexpr DWORD CLOSE_WAIT_MS = 4000;

// The one watch the handler serves, guarded by `current_mutex`.
std::mutex current_mutex;
InterruptWatch::State* current = nullptr;

BOOL WINAPI on_control(DWORD event);

} // namespace

struct InterruptWatch::State {
    std::function<void()> on_interrupt;
    // Signalled when the watch ends: the program has done what it does on an interrupt.
    // Shared, so that a handler still waiting on it never waits on a closed handle.
    std::shared_ptr<std::remove_pointer_t<HANDLE>> ended;
};

namespace {

BOOL WINAPI on_control(DWORD event) {
    // The system calls this on a thread of its own, one it creates for each event.
    std::shared_ptr<std::remove_pointer_t<HANDLE>> ended;
    {
        std::lock_guard lock(current_mutex);
        if (current == nullptr) {
            return FALSE; // the next handler, in the end the system's: the process ends
        }
        current->on_interrupt();
        ended = current->ended;
    }
    const bool ends_process =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (ends_process) {
        // Returning lets the system end the process at once: first let the program finish.
        WaitForSingleObject(ended.get(), CLOSE_WAIT_MS);
    }
    return TRUE;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt)
    : state_(std::make_unique<State>()) {
    state_->on_interrupt = std::move(on_interrupt);
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ended == nullptr) {
        win::throw_error("Cannot create the event for Ctrl-C handling", GetLastError());
    }
    state_->ended.reset(ended, win::HandleClose{});
    {
        std::lock_guard lock(current_mutex);
        current = state_.get();
    }
    if (!SetConsoleCtrlHandler(on_control, TRUE)) {
        const DWORD error = GetLastError();
        std::lock_guard lock(current_mutex);
        current = nullptr;
        win::throw_error("Cannot install the Ctrl-C handler", error);
    }
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(on_control, FALSE);
    {
        std::lock_guard lock(current_mutex);
        current = nullptr;
    }
    // Releases a handler waiting for the program to finish.
    SetEvent(state_->ended.get());
}

} // namespace platform
