#include "veltric/console/soak_run.h"

#include "diagnostic_records/soak_records.h"
#include "platform/audio_outputs.h"
#include "platform/clock.h"
#include "platform/jack_client.h"
#include "platform/terminal.h"
#include "veltric/console/console_loop.h"
#include "veltric/console/history.h"
#include "veltric/console/jack_choice.h"
#include "veltric/console/output_choice.h"
#include "veltric/console/soak_options.h"
#include "veltric/console/status_line.h"
#include "veltric/last_report.h"
#include "veltric/run_supervisor.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/report_files.h"
#include "veltric_core/shell_quote.h"
#include "veltric_core/soak_live.h"
#include "veltric_core/soak_plan.h"
#include "veltric_core/soak_text.h"
#include "veltric_worker_mode/soak_mode.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <variant>

namespace veltric {

using diagnostic::Json;

namespace {

struct SoakOutcome {
    bool interrupted = false;
    std::optional<Json> result; // the soak's report as received, kept byte for byte
    std::optional<diagnostic::SoakReport> report;
    std::optional<std::string> error;
    // What the status records held, for a worker that ends without its report.
    diagnostic::SoakReport live;
    bool worker_ended_badly = false;
};

// One soak under the console's event loop: Ctrl-C (and SIGTERM, SIGHUP) asks the worker to
// stop and report what it played (ConsoleLoop::OnInterrupt::finish).
SoakOutcome supervise(int& argc, char** argv, const QString& device, double seconds,
                      const SoakPlan& plan, bool jack) {
    ConsoleLoop loop(argc, argv);
    SoakOutcome outcome;
    outcome.live.buffer = plan.buffer;
    outcome.live.notes = plan.notes;
    outcome.live.seconds_asked = seconds;
    outcome.live.output =
        jack ? "the JACK server " + platform::jack_server_name() : device.toStdString();
    const bool terminal = platform::is_terminal(stderr);
    const std::optional<int> columns = platform::terminal_columns(stderr);
    bool drawn = false;
    RunSupervisor supervisor(
        default_supervisor_settings(),
        RunSupervisor::Events{{},
                              {},
                              [] { QCoreApplication::quit(); },
                              [&](const diagnostic::SoakStatusRecord& status) {
                                  add_soak_status(outcome.live, status);
                                  if (!terminal) {
                                      return;
                                  }
                                  std::string line = soak_status_text(status);
                                  if (columns && *columns > 1) {
                                      line = fit_to_columns(line, *columns - 1);
                                  }
                                  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
                                  std::fflush(stderr);
                                  drawn = true;
                              }});
    supervisor.prepare();
    outcome.live.soundfont = QFileInfo(supervisor.settings().soundfont).fileName().toStdString();
    outcome.live.started_at = platform::wall_seconds();
    QStringList mode;
    for (const std::string& arg : soak_mode_arguments(seconds, plan.buffer, plan.notes, jack)) {
        mode.push_back(QString::fromStdString(arg));
    }
    loop.run(supervisor, device, mode, ConsoleLoop::OnInterrupt::finish);
    if (drawn) {
        std::fputc('\n', stderr);
    }
    loop.end(supervisor);
    // A request that came while the loop was ending counts as the loop's own.
    outcome.interrupted = loop.interrupted();
    outcome.report = supervisor.soak_report();
    if (outcome.report) {
        outcome.result = supervisor.result();
    }
    outcome.error = supervisor.error();
    outcome.worker_ended_badly = supervisor.worker_end().has_value();
    return outcome;
}

// Keeps the report in the history and writes it where it was asked for, or keeps it as the
// last report; false after saying why not.
bool save_report(const std::optional<std::string>& json, const std::string& text) {
    std::optional<std::string> not_kept = keep_check(text);
    bool saved = true;
    if (json) {
        std::string reason;
        saved = write_text_file(*json, text, &reason);
        if (!saved) {
            std::fprintf(stderr, "veltric: could not write the JSON report to %s: %s\n",
                         json->c_str(), reason.c_str());
        }
    } else if (const std::optional<std::string> last = keep_as_last_report(text)) {
        not_kept = not_kept ? not_kept : last;
    }
    return say_whether_kept(not_kept) && saved;
}

// Where a soak plays: the output's device, or through JACK at the server's buffer.
struct SoakTarget {
    std::string device;
    std::optional<int> server_buffer;
    bool graph_quantum = false;
};

// The output a soak can start on, or the exit status after saying on stderr why there is none.
std::variant<SoakTarget, int> soak_target(const CheckCommand& command, const std::string& program) {
    SoakTarget target;
    if (command.jack) {
        const auto choice = choose_jack_server(command);
        if (const int* status = std::get_if<int>(&choice)) {
            return *status;
        }
        target.server_buffer = std::get<JackServerChoice>(choice).buffer;
        target.graph_quantum = std::get<JackServerChoice>(choice).graph_quantum;
        target.device = diagnostic::SOAK_THROUGH_JACK;
    } else if (const std::optional<std::string> output = chosen_output(command.output, program)) {
        target.device = *output;
    } else {
        return CONSOLE_NOT_PASSED;
    }
    if (const auto refusal = start_refusal(target.device, available_memory_bytes)) {
        const std::string text = refusal->title + "\n\n" + refusal->text + "\n";
        std::fputs(text.c_str(), stderr);
        return CONSOLE_NOT_PASSED;
    }
    return target;
}

// A soak's report and its document as it is kept.
struct ReceivedSoak {
    Json document;
    diagnostic::SoakReport report;
};

// The report the worker sent, or the one its status records make when it died mid-run; else
// the exit status after saying why there is none.
std::variant<ReceivedSoak, int> received_soak(SoakOutcome& outcome) {
    if (outcome.report) {
        return ReceivedSoak{*outcome.result, std::move(*outcome.report)};
    }
    if (outcome.interrupted) {
        print_now(CANCELLED_STATUS + std::string("\n"));
        return CONSOLE_CANCELLED;
    }
    // A worker that died mid-run wrote no report; its status records still tell what it
    // played until then, and that is kept, marked as cut.
    if (!outcome.worker_ended_badly || outcome.live.seconds_played <= 0.0) {
        const std::string text =
            "The run could not finish." +
            (outcome.error ? " Diagnostic error: " + *outcome.error : std::string()) + "\n";
        std::fputs(text.c_str(), stderr);
        return CONSOLE_NOT_PASSED;
    }
    Json document = cut_soak_report(std::move(outcome.live), outcome.error.value_or(WORKER_ENDED),
                                    platform::wall_seconds())
                        .to_json();
    diagnostic::SoakReport report = diagnostic::SoakReport::from_json(document);
    return ReceivedSoak{std::move(document), std::move(report)};
}

// Keeps the report, shows its summary and returns the soak's exit status: not passed when
// the report could not be kept.
int report_soak(ReceivedSoak received, bool interrupted, const CheckCommand& command,
                const std::string& program) {
    diagnostic::SoakReport& report = received.report;
    // The worker's own stop is the user's when the user asked for it.
    report.stopped_by_user = report.stopped_by_user || interrupted;
    const std::string text = diagnostic::to_log_json(received.document);
    const bool saved = save_report(command.json, text);
    print_now(soak_summary_text(report));
    if (saved) {
        print_now("The report is kept: " + shell_quoted(program) + " --show-report" +
                  (command.json ? " " + shell_quoted(*command.json) : std::string()) + "\n");
    }
    const int status = soak_exit_status(report);
    return status == CONSOLE_PASSED && !saved ? CONSOLE_NOT_PASSED : status;
}

} // namespace

int run_console_soak(int argc, char** argv, const CheckCommand& command) {
    const std::string program = argc > 0 ? argv[0] : "veltric";
    const std::variant<SoakTarget, int> target = soak_target(command, program);
    if (const int* status = std::get_if<int>(&target)) {
        return *status;
    }
    const SoakTarget& chosen = std::get<SoakTarget>(target);
    std::vector<std::string> warnings;
    const std::vector<HistoryEntry> history = read_history(warnings);
    const SoakPlan plan = soak_plan({*command.soak_seconds, command.buffer, command.notes}, history,
                                    chosen.server_buffer, chosen.graph_quantum);
    print_now(plan.first_line);

    SoakOutcome outcome = supervise(argc, argv, QString::fromStdString(chosen.device),
                                    *command.soak_seconds, plan, command.jack);
    std::variant<ReceivedSoak, int> received = received_soak(outcome);
    if (const int* status = std::get_if<int>(&received)) {
        return *status;
    }
    return report_soak(std::move(std::get<ReceivedSoak>(received)), outcome.interrupted, command,
                       program);
}

} // namespace veltric
