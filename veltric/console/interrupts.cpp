#include "veltric/console/interrupts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace veltric {

namespace {

constexpr std::array<int, 3> WATCHED = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends; the handler only reads the write end, set before it is installed.
int pipe_read = -1;
int pipe_write = -1;
std::array<struct sigaction, WATCHED.size()> previous{};

extern "C" void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds an unread interrupt; losing this byte loses nothing.
    [[maybe_unused]] const auto written = write(pipe_write, &byte, 1);
    errno = saved;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> on_interrupt)
    : on_interrupt_(std::move(on_interrupt)) {
    int ends[2];
    // Close-on-exec: the worker must not inherit the pipe.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("Cannot create the pipe for Ctrl-C handling");
    }
    pipe_read = ends[0];
    pipe_write = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_read, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char bytes[64];
        while (read(pipe_read, bytes, sizeof bytes) > 0) {
        }
        on_interrupt_();
    });

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        sigaction(WATCHED[i], &action, &previous[i]);
    }
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        sigaction(WATCHED[i], &previous[i], nullptr);
    }
    notifier_.reset();
    close(pipe_read);
    close(pipe_write);
    pipe_read = -1;
    pipe_write = -1;
}

void keep_from_terminal_signals(QProcess& process) {
    // Runs in the child between fork and exec, where only async-signal-safe calls belong.
    process.setChildProcessModifier([] { setpgid(0, 0); });
}

} // namespace veltric
