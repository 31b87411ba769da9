#include "platform/interrupts.h"

#include "base/errno_error.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace platform {
namespace {

constexpr std::array<int, 3> WATCHED = {SIGINT, SIGTERM, SIGHUP};
// Bytes on the pipe: a signal arrived, or the watch is ending.
constexpr char SIGNALLED = 1;
constexpr char ENDING = 0;

// The pipe's write end, the only thing the handler touches; set before it is installed.
volatile sig_atomic_t pipe_write = -1;

extern "C" void on_signal(int) {
    const int saved = errno;
    const char byte = SIGNALLED;
    // A full pipe already holds an unread interrupt: losing this byte loses nothing.
    [[maybe_unused]] const auto written = write(pipe_write, &byte, 1);
    errno = saved;
}

} // namespace

struct InterruptWatch::State {
    std::function<void()> on_interrupt;
    int read_end = -1;
    int write_end = -1;
    std::array<struct sigaction, WATCHED.size()> previous{};
    std::atomic<bool> ending{false};
    std::thread reader;
};

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt)
    : state_(std::make_unique<State>()) {
    state_->on_interrupt = std::move(on_interrupt);
    int ends[2];
    // Close-on-exec: no child may inherit the pipe. Only the write end is non-blocking, so
    // that the handler never waits; the reader thread blocks on the other.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        base::throw_errno("Cannot create the pipe for Ctrl-C handling", error);
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    state_->read_end = ends[0];
    state_->write_end = ends[1];
    pipe_write = ends[1];
    State* state = state_.get();
    state_->reader = std::thread([state] {
        for (;;) {
            char byte = ENDING;
            const ssize_t n = read(state->read_end, &byte, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || byte == ENDING || state->ending) {
                return;
            }
            state->on_interrupt();
        }
    });

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        sigaction(WATCHED[i], &action, &state_->previous[i]);
    }
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        sigaction(WATCHED[i], &state_->previous[i], nullptr);
    }
    pipe_write = -1;
    state_->ending = true;
    // Blocking for this one byte: the reader must see it even behind unread interrupts.
    fcntl(state_->write_end, F_SETFL, 0);
    const char byte = ENDING;
    [[maybe_unused]] const auto written = write(state_->write_end, &byte, 1);
    state_->reader.join();
    close(state_->read_end);
    close(state_->write_end);
}

} // namespace platform
