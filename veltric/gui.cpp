#include "veltric/gui.h"

#include "platform/interrupts.h"
#include "veltric/capture_modes.h"
#include "veltric/display_guard.h"
#include "veltric/look.h"
#include "veltric/usage_ping.h"
#include "veltric/window.h"
#include "veltric_core/exit_status.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace veltric {

namespace {

std::vector<std::string> program_arguments(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        args.push_back(arguments[i].toStdString());
    }
    return args;
}

} // namespace

int gui(int argc, char** argv) {
    // 1. The application object (it keeps a reference to argc for its whole life). Without a
    //    display Qt would abort while building it; the guard ends with a hint instead.
    std::optional<DisplayGuard> no_display(std::in_place, argc > 0 ? argv[0] : "veltric");
    QApplication app(argc, argv);
    no_display.reset();
    // SIGTERM, SIGHUP and Ctrl-C close the window as its close button does: the worker is
    // killed and the run's folder removed before the program ends. The request arrives on the
    // watch's thread and is handed to the event loop.
    const platform::InterruptWatch interrupts([&app] {
        QMetaObject::invokeMethod(
            &app,
            [] {
                QApplication::closeAllWindows();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
    const std::vector<std::string> args = program_arguments(QCoreApplication::arguments());

    // A capture flag without its operands can never be served: end before anything is built.
    CapturePlan plan;
    try {
        plan = parse_capture_plan(args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "veltric: %s\n", error.what());
        return CONSOLE_USAGE;
    }

    // 2. The usage ping; returns at once (skipped under a capture flag). A request still in
    // flight when window mode ends is interrupted here, before the exit handlers run.
    const UsagePing ping = report_execution(args);
    // 3. Application name and icon.
    set_application_identity(app);
    // 4. The work area, read once, and the main window's size.
    const LookValues look = read_look_values();
    // 5. The style sheet for the compact flag.
    set_application_style(app, look);
    // 6. The main window.
    Window window(look);
    window.show();
    // 7. The capture modes.
    try {
        arm_capture_modes(window, plan);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "veltric: %s\n", error.what());
        return CONSOLE_USAGE;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltric: %s\n", error.what());
        return CONSOLE_NOT_PASSED;
    }
    // 8. The event loop.
    return app.exec();
}

} // namespace veltric
