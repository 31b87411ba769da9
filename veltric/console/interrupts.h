#pragma once
// Ctrl-C and its relatives during a console run. The signal handler does nothing but write
// one byte to a pipe (the only safe thing it can do); a QSocketNotifier on the pipe's other
// end turns that byte into a call on the thread of the Qt event loop, where the run can be
// cancelled the way the window's "Cancel" does it.

#include <QProcess>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace veltric {

class InterruptWatch {
public:
    // From now until destruction, SIGINT, SIGTERM and SIGHUP (the terminal went away) call
    // `on_interrupt` from the event loop instead of ending the process. One watch at a time.
    explicit InterruptWatch(std::function<void()> on_interrupt);
    // Restores the earlier signal handling; a signal still in the pipe is dropped.
    ~InterruptWatch();

    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    std::function<void()> on_interrupt_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Starts `process` in a process group of its own. Ctrl-C typed in a terminal goes to the
// whole foreground group; without this the worker would die of it on its own, racing the
// cancel, and the run could end as "could not finish" instead of cancelled.
void keep_from_terminal_signals(QProcess& process);

} // namespace veltric
