#pragma once
// Requests to end the program from outside (Ctrl-C, the terminal or console going away, a
// polite kill, the session ending), turned into a call the program can act on like the
// closing of its window, instead of the immediate end the system would otherwise make.

#include <functional>
#include <memory>

namespace platform {

class InterruptWatch {
public:
    // From now until destruction every such request calls `on_interrupt` instead of ending
    // the process: Linux SIGINT, SIGTERM and SIGHUP; Windows Ctrl-C, Ctrl-Break and the
    // console's close, log-off and shut-down events. The call comes from a thread of the
    // watch's own, never from a signal handler: it may take locks and post to an event loop,
    // and should return soon. One watch at a time. Throws std::runtime_error when the watch
    // cannot be set up.
    explicit InterruptWatch(std::function<void()> on_interrupt);
    // Restores the earlier handling; a request not yet delivered is dropped. On Windows a
    // close, log-off or shut-down request waits for this (at most a few seconds) before the
    // system ends the process, so what the program does before it is done completely.
    ~InterruptWatch();

    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace platform
