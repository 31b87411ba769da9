/*
 * Times the delay from key to sound for one console command and turns the outcome into printed
 * lines and an exit status. The device is settled first, then a refusal to start can end the run,
 * and only after that is the buffer chosen and announced. A worker under a RunSupervisor then
 * measures while the console's event loop runs, and its outcome is copied out before the loop is
 * ended. An interruption is judged before the result, and the result is checked to be a latency
 * document before it is read or saved.
 */
#include "veltric/console/latency_run.h"

#include "diagnostic_records/soak_records.h"
#include "platform/audio_outputs.h"
#include "platform/jack_client.h"
#include "veltric/console/console_loop.h"
#include "veltric/console/jack_choice.h"
#include "veltric/console/soak_run.h"
#include "veltric/console/status_line.h"
#include "veltric/run_supervisor.h"
#include "veltric_core/latency_text.h"
#include "veltric_core/report_files.h"
#include "veltric_core/soak_plan.h"
#include "veltric_worker_mode/latency_mode.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <exception>

namespace veltric {

using diagnostic::Json;

namespace {

// What is left of a run once its loop and supervisor are gone. The caller looks at `interrupted`
// first, so a result that arrived before a cancel is not reported.
struct LatencyOutcome {
    bool interrupted = false;
    std::optional<Json> result;
    std::optional<std::string> error;
};

// One measurement under the console's event loop; Ctrl-C (and SIGTERM, SIGHUP) ends the
// worker, as it cancels a check.
LatencyOutcome supervise(int& argc, char** argv, const QString& device, int buffer, bool jack) {
    ConsoleLoop loop(argc, argv);
    LatencyOutcome outcome;
    RunSupervisor supervisor(default_supervisor_settings(),
                             RunSupervisor::Events{{}, {}, [] { QCoreApplication::quit(); }});
    supervisor.prepare();
    QStringList mode;
    for (const std::string& arg : latency_mode_arguments(buffer, jack)) {
        mode.push_back(QString::fromStdString(arg));
    }
    loop.run(supervisor, device, mode, ConsoleLoop::OnInterrupt::cancel);
    outcome.interrupted = loop.interrupted() || supervisor.cancelled();
    outcome.result = supervisor.result();
    outcome.error = supervisor.error();
    loop.end(supervisor);
    return outcome;
}

} // namespace

// The first source that has a buffer wins, and `why` is set beside it so that the printed reason
// matches the number. With a server buffer of 128 and a kept check recommending 512, the plan
// measures at 128 and the history is not searched.
LatencyPlan latency_plan(const CheckCommand& command, const std::vector<HistoryEntry>& history,
                         std::optional<int> server_buffer) {
    LatencyPlan plan;
    std::string why;
    if (server_buffer) {
        plan.buffer = *server_buffer;
        why = "the JACK server's buffer";
    } else if (command.buffer) {
        plan.buffer = *command.buffer;
        why = "the buffer as asked";
    } else if (const std::optional<KeptBuffer> kept = last_kept_buffer(history)) {
        plan.buffer = kept->buffer;
        why = "the buffer the last kept check (" + kept->when + ") recommended";
    } else {
        // No assignment here: plan.buffer still holds its initial LATENCY_DEFAULT_BUFFER, 256.
        why = "the default buffer, as no kept check recommends one";
    }
    plan.first_lines = "Timing the delay from key to sound at buffer " +
                       std::to_string(plan.buffer) + ": " + why + ".\n" + LATENCY_CLICKS_WARNING +
                       "\n";
    return plan;
}

int run_console_latency(int argc, char** argv, const CheckCommand& command) {
    std::string device;
    std::optional<int> server_buffer;
    if (command.jack) {
        const auto choice = choose_jack_server(command);
        if (const int* status = std::get_if<int>(&choice)) {
            return *status;
        }
        server_buffer = std::get<JackServerChoice>(choice).buffer;
        device = diagnostic::SOAK_THROUGH_JACK;
    } else if (command.output) {
        device = *command.output;
    } else if (const std::vector<std::string> labels = platform::audio_output_labels();
               !labels.empty()) {
        // With no --output the first listed output is used; with no outputs at all `device` stays
        // empty and start_refusal is asked about the empty name.
        device = labels.front();
    }
    if (const auto refusal = start_refusal(device, available_memory_bytes)) {
        print_now(refusal->title + "\n\n" + refusal->text + "\n");
        return CONSOLE_NOT_PASSED;
    }
    std::vector<std::string> warnings;
    const LatencyPlan plan = latency_plan(command, read_history(warnings), server_buffer);
    print_now(plan.first_lines);

    const LatencyOutcome outcome =
        supervise(argc, argv, QString::fromStdString(device), plan.buffer, command.jack);
    if (outcome.interrupted) {
        print_now(CANCELLED_STATUS + std::string("\n"));
        return CONSOLE_CANCELLED;
    }
    if (!outcome.result || !diagnostic::is_latency_document(*outcome.result)) {
        print_now(outcome.error.value_or("The measurement could not finish.") + "\n");
        return CONSOLE_NOT_PASSED;
    }
    const diagnostic::LatencyReport report = diagnostic::LatencyReport::from_json(*outcome.result);
    // A failed write is remembered rather than ending the run: the figure is still printed, but
    // the status becomes CONSOLE_NOT_PASSED. The write comes before report.latency is looked at,
    // so a report without a figure is saved too.
    bool saved = true;
    if (command.json && !write_text_file(*command.json, diagnostic::to_log_json(*outcome.result))) {
        std::fprintf(stderr, "veltric: could not write the JSON report to %s\n",
                     command.json->c_str());
        saved = false;
    }
    if (report.latency) {
        print_now(latency_line(*report.latency) + "\n");
        return saved ? CONSOLE_PASSED : CONSOLE_NOT_PASSED;
    }
    print_now(latency_missing_line(report.latency_not_measured.value_or("it could not")) + "\n");
    return CONSOLE_NOT_PASSED;
}

} // namespace veltric
