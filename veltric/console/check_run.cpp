#include "veltric/console/check_run.h"

#include "diagnostic_core/system_info.h"
#include "platform/audio_outputs.h"
#include "platform/terminal.h"
#include "veltric/console/console_loop.h"
#include "veltric/console/history.h"
#include "veltric/console/latency_run.h"
#include "veltric/console/output_choice.h"
#include "veltric/console/soak_run.h"
#include "veltric/console/status_line.h"
#include "veltric/last_report.h"
#include "veltric/run_supervisor.h"
#include "veltric_core/report_files.h"
#include "veltric_core/series_summary.h"
#include "veltric_core/shell_quote.h"
#include "veltric_core/verdict_text.h"
#include "veltric_core/wording.h"

#include <QCoreApplication>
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

// Writes one requested file; false (after saying so) when it could not be written.
bool save(const std::optional<std::string>& path, const std::string& text, const char* what) {
    if (!path) {
        return true;
    }
    std::string reason;
    if (write_text_file(*path, text, &reason)) {
        return true;
    }
    std::fprintf(stderr, "veltric: could not write the %s to %s: %s\n", what, path->c_str(),
                 reason.c_str());
    return false;
}

struct RunOutcome {
    bool cancelled = false;
    std::optional<Json> result;
    std::optional<std::string> error;
    // Captured at start, as the window does, for the technical text of a run without report.
    diagnostic::SystemInfo system;
};

// One check on `device` under `loop`, with the live status line on the error stream.
RunOutcome check_once(ConsoleLoop& loop, const QString& device) {
    RunOutcome outcome;
    outcome.system = diagnostic::capture_system_info();
    StatusLine status(stderr, platform::is_terminal(stderr), platform::terminal_columns(stderr));
    RunSupervisor supervisor(
        default_supervisor_settings(),
        RunSupervisor::Events{[&status](const diagnostic::ProgressRecord& record) {
                                  status.progress(record.text.value_or(std::string()));
                              },
                              [&status](const diagnostic::TrialRecord&) { status.trial(); },
                              [] { QCoreApplication::quit(); }});

    QTimer tick;
    tick.setInterval(TICK_MS);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&status] { status.tick(); });
    supervisor.prepare();
    status.tick();
    if (status.terminal()) {
        tick.start();
    }
    loop.run(supervisor, device, {}, ConsoleLoop::OnInterrupt::cancel);
    tick.stop();
    status.end();
    loop.end(supervisor);

    outcome.cancelled = supervisor.cancelled();
    outcome.result = supervisor.result();
    outcome.error = supervisor.error();
    return outcome;
}

// One check: the verdict on the standard output, the requested files, the kept report.
int single_check(ConsoleLoop& loop, const QString& device, const CheckCommand& command,
                 const std::string& program) {
    const RunOutcome outcome = check_once(loop, device);
    if (outcome.cancelled) {
        print_now(CANCELLED_STATUS + std::string("\n"));
        return CONSOLE_CANCELLED;
    }

    // Every text of the outcome first, then the files and the terminal.
    const CheckTexts texts = check_texts(outcome.result, outcome.error, outcome.system);
    std::optional<std::string> not_kept = keep_check(texts.report_file);
    // The report file before the verdict: the verdict's last paragraph names it.
    bool saved = save(command.json, texts.report_file, "JSON report");
    std::string details;
    if (command.json) {
        details = saved ? details_paragraph(program, command.json, {}) : "";
    } else if (const std::optional<std::string> last = keep_as_last_report(texts.report_file)) {
        not_kept = not_kept ? not_kept : last;
    } else {
        details = details_paragraph(program, std::nullopt, last_report_path());
    }
    saved = say_whether_kept(not_kept) && saved;
    print_now(texts.printed(details));
    saved = save(command.save_report, texts.verdict_file, "report") && saved;
    saved = save(command.save_technical, texts.technical, "technical report") && saved;
    return texts.passed() && saved ? CONSOLE_PASSED : CONSOLE_NOT_PASSED;
}

// `count` checks one after the other: a line for each, then the series' summary. Every
// finished run is kept in the history under one series id, also when Ctrl-C ends the series.
int series_of_checks(ConsoleLoop& loop, const QString& device, int count,
                     const std::string& program) {
    const std::string id = new_series_id();
    std::vector<SeriesRun> finished;
    bool kept = true;
    std::string hint;
    for (int run = 1; run <= count && !loop.interrupted(); ++run) {
        const RunOutcome outcome = check_once(loop, device);
        if (outcome.cancelled) {
            break;
        }
        const CheckTexts texts = check_texts(outcome.result, outcome.error, outcome.system);
        std::optional<std::string> not_kept =
            keep_check(texts.report_file, SeriesTag{id, run, count});
        if (const std::optional<std::string> last = keep_as_last_report(texts.report_file)) {
            not_kept = not_kept ? not_kept : last;
        }
        kept = say_whether_kept(not_kept) && kept;
        finished.push_back(texts.report);
        if (finished.back() && hint.empty()) {
            hint = realtime_hint(*finished.back());
        }
        print_now(run_result_line(run, count, finished.back(), outcome.error) + "\n");
    }
    if (loop.interrupted() || static_cast<int>(finished.size()) < count) {
        print_now(CANCELLED_STATUS + std::string("\n"));
        if (!finished.empty() && kept) {
            print_now("The finished runs are kept in the history: " + shell_quoted(program) +
                      " --history\n");
        }
        return CONSOLE_CANCELLED;
    }
    const SeriesSummary summary = summarize_series(finished);
    print_now("\n" + series_summary_text(summary));
    if (!hint.empty()) {
        print_now("\n" + hint + "\n");
    }
    return summary.majority_passed() && kept ? CONSOLE_PASSED : CONSOLE_NOT_PASSED;
}

} // namespace

int run_console_check(int argc, char** argv, const CheckCommand& command) {
    if (command.soak_seconds) {
        return run_console_soak(argc, argv, command);
    }
    if (command.latency) {
        return run_console_latency(argc, argv, command);
    }
    const std::string program = argc > 0 ? argv[0] : "veltric";
    // Chosen once: every run of a series checks the same output.
    const std::optional<std::string> output = chosen_output(command.output, program);
    if (!output) {
        return CONSOLE_NOT_PASSED;
    }
    const std::string& device = *output;
    if (const auto refusal = start_refusal(device, available_memory_bytes)) {
        print_now(printed_verdict(refusal->title, refusal->text));
        return CONSOLE_NOT_PASSED;
    }

    ConsoleLoop loop(argc, argv);
    if (command.repeat) {
        return series_of_checks(loop, QString::fromStdString(device), *command.repeat, program);
    }
    return single_check(loop, QString::fromStdString(device), command, program);
}

} // namespace veltric
