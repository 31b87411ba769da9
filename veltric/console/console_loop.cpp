/*
 * Runs one supervised worker at a time on a Qt event loop, with run() setting the target that
 * interrupts act on and end() clearing it. An interrupt that finds no target only leaves
 * interrupted_ set for the caller to see.
 */
#include "veltric/console/console_loop.h"

#include <QFileInfo>

#include <cstdio>

namespace veltric {

ConsoleLoop::ConsoleLoop(int& argc, char** argv)
    : app_(argc, argv), interrupts_([this] {
          interrupted_ = true;
          QMetaObject::invokeMethod(
              &app_, [this] { serve_interrupt(); }, Qt::QueuedConnection);
      }) {
    give_up_.setSingleShot(true);
    give_up_.setInterval(SOAK_FINISH_WAIT_MS);
    QObject::connect(&give_up_, &QTimer::timeout, &give_up_, [this] {
        if (target_ != nullptr) {
            target_->stop();
        }
    });
}

void ConsoleLoop::serve_interrupt() {
    if (target_ == nullptr) {
        return;
    }
    if (how_ == OnInterrupt::cancel) {
        target_->stop();
        return;
    }
    if (!target_->running()) {
        return;
    }
    if (!target_->ask_to_finish()) {
        target_->stop();
    }
    give_up_.start();
}

void ConsoleLoop::run(RunSupervisor& supervisor, const QString& device, const QStringList& mode,
                      OnInterrupt how) {
    target_ = &supervisor;
    how_ = how;
    supervisor.launch(device, mode);
    // Entering the loop after the run has ended would hang, as the event that quits it has already
    // passed.
    if (supervisor.running()) {
        app_.exec();
    }
    // Without this, a wait begun for one soak could stop the run that follows it.
    give_up_.stop();
}

void ConsoleLoop::end(RunSupervisor& supervisor) {
    if (!supervisor.shutdown() && QFileInfo::exists(supervisor.temp_path())) {
        std::fprintf(stderr, "veltric: could not remove the temporary directory %s\n",
                     supervisor.temp_path().toStdString().c_str());
    }
    target_ = nullptr;
}

} // namespace veltric
