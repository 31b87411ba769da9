#include "veltric/console/check_run.h"

#include "diagnostic_core/system_info.h"
#include "platform/audio_outputs.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"
#include "veltric/capture_modes.h"
#include "veltric/console/last_report.h"
#include "veltric/console/status_line.h"
#include "veltric/console/verdict_text.h"
#include "veltric/report_dialogs.h"
#include "veltric/run_supervisor.h"
#include "veltric/shell/wording.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace veltric {

using diagnostic::Json;

namespace {

// How often the terminal's status line is redrawn for the elapsed time alone.
constexpr int TICK_MS = 1000;

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Writes one requested file; false (after saying so) when it could not be written.
bool save(const std::optional<std::string>& path, const std::string& text, const char* what) {
    if (!path) {
        return true;
    }
    if (write_text_file(QString::fromStdString(*path), text)) {
        return true;
    }
    std::fprintf(stderr, "veltric: could not write the %s to %s\n", what, path->c_str());
    return false;
}

} // namespace

int run_console_check(int argc, char** argv, const CheckCommand& command) {
    std::string device;
    if (command.output) {
        device = *command.output;
    } else if (const std::vector<std::string> labels = platform::audio_output_labels();
               !labels.empty()) {
        device = labels.front();
    }
    if (const auto refusal = start_refusal(device, available_memory_bytes)) {
        print(printed_verdict(refusal->title, refusal->text));
        return CONSOLE_NOT_PASSED;
    }

    QCoreApplication app(argc, argv);
    // From here to the end Ctrl-C (and SIGTERM, SIGHUP) cancels as the window's "Cancel"
    // does, so that the run's folder and worker never outlive the program. The request
    // arrives on the watch's thread and is handed to the event loop; one that comes before
    // the loop runs is served as soon as it does.
    RunSupervisor* cancel_target = nullptr;
    const platform::InterruptWatch interrupts([&app, &cancel_target] {
        QMetaObject::invokeMethod(
            &app,
            [&cancel_target] {
                if (cancel_target != nullptr) {
                    cancel_target->stop();
                }
            },
            Qt::QueuedConnection);
    });
    // Captured at start, as the window does, for the technical text of a run without report.
    const diagnostic::SystemInfo system = diagnostic::capture_system_info();

    StatusLine status(stderr, platform::is_terminal(stderr), platform::terminal_columns(stderr));
    RunSupervisor supervisor(
        default_supervisor_settings(),
        RunSupervisor::Events{[&status](const diagnostic::ProgressRecord& record) {
                                  status.progress(record.text.value_or(std::string()));
                              },
                              [&status](const diagnostic::TrialRecord&) { status.trial(); },
                              [] { QCoreApplication::quit(); }});
    cancel_target = &supervisor;

    QTimer tick;
    tick.setInterval(TICK_MS);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&status] { status.tick(); });
    supervisor.prepare();
    status.tick();
    if (status.terminal()) {
        tick.start();
    }
    supervisor.launch(QString::fromStdString(device));
    // A worker that could not start has already finished the run, before any loop.
    if (supervisor.running()) {
        app.exec();
    }
    tick.stop();
    status.end();

    if (!supervisor.shutdown() && QFileInfo::exists(supervisor.temp_path())) {
        std::fprintf(stderr, "veltric: could not remove the temporary directory %s\n",
                     supervisor.temp_path().toStdString().c_str());
    }
    if (supervisor.cancelled()) {
        print(CANCELLED_STATUS + std::string("\n"));
        return CONSOLE_CANCELLED;
    }

    const std::optional<Json>& result = supervisor.result();
    const std::optional<std::string>& error = supervisor.error();
    const std::optional<diagnostic::CalibrationReport> report =
        result ? std::optional(diagnostic::CalibrationReport::from_json(*result)) : std::nullopt;
    const auto [title, body] = report ? plain_report(*report) : unfinished_verdict(error);
    // The report file first: the verdict's last paragraph names it.
    const std::string report_text = smoke_result_text(result, error);
    bool saved = save(command.json, report_text, "JSON report");
    const std::string program = argc > 0 ? argv[0] : "veltric";
    std::string details;
    if (command.json) {
        details = saved ? details_paragraph(program, command.json, {}) : "";
    } else {
        try {
            keep_last_report(report_text);
            details = details_paragraph(program, std::nullopt, last_report_path());
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "veltric: could not keep the report: %s\n", failure.what());
        }
    }
    print(printed_verdict(title, terminal_body(body, details)));
    if (const std::string hint = report ? realtime_hint(*report) : ""; !hint.empty()) {
        print("\n" + hint + "\n");
    }

    // The verdict file is the window's "Save report" file, word for word.
    saved = save(command.save_report, verdict_file_text(title, body), "report") && saved;
    saved =
        save(command.save_technical, technical_report(result, system, error), "technical report") &&
        saved;
    return report && report_passed(*report) && saved ? CONSOLE_PASSED : CONSOLE_NOT_PASSED;
}

} // namespace veltric
