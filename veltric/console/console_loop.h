#pragma once
// The event loop of a console run and its answer to requests to end the program, one for the
// check and the soak. From construction to the end Ctrl-C (and SIGTERM, SIGHUP) reaches the
// run under way, so that the run's folder and worker never outlive the program: a check is
// cancelled as the window's "Cancel" does; a soak is asked to end and report what it played,
// and ended if it has not within SOAK_FINISH_WAIT_MS. The request arrives on the watch's
// thread and is handed to the event loop; one that comes before the loop runs is served as
// soon as it does.

#include "platform/interrupts.h"
#include "veltric/run_supervisor.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>

namespace veltric {

class ConsoleLoop {
public:
    // How a run meets a request to end.
    enum class OnInterrupt { cancel, finish };

    ConsoleLoop(int& argc, char** argv);

    // True once a request to end has come, also between runs.
    bool interrupted() const { return interrupted_; }

    // Launches the worker of the prepared `supervisor` for `device` and `mode` and runs the
    // event loop until the run has ended (its finished event quits the loop). A worker that
    // could not start has already finished, before any loop.
    void run(RunSupervisor& supervisor, const QString& device, const QStringList& mode,
             OnInterrupt how);
    // After run() and what the caller writes at the run's end: shuts the supervisor down,
    // saying so when its temporary directory stays, and forgets it.
    void end(RunSupervisor& supervisor);

private:
    void serve_interrupt();

    QCoreApplication app_;
    RunSupervisor* target_ = nullptr; // the supervisor of the run under way
    OnInterrupt how_ = OnInterrupt::cancel;
    QTimer give_up_; // a soak asked to finish that has not
    std::atomic<bool> interrupted_{false};
    const platform::InterruptWatch interrupts_; // last: calls on the members above
};

} // namespace veltric
