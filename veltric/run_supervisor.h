#pragma once
// Supervision of one worker process at a time, shared by every front end that runs the check
// (the window, and a console front end with only a QCoreApplication). It owns the private
// temporary directory with the progress log, starts the program's own executable as
// `--worker LOG DEVICE SOUNDFONT`, reads the log every 150 ms with the shared LogReader, and
// reports what it read. The outcome is judged from the records alone, never from the
// worker's exit status.
//
// Everything here runs on the thread that owns the Qt event loop; the callbacks are called
// from it (timer ticks and process signals), never from another thread.

#include "diagnostic_records/log_reader.h"
#include "diagnostic_records/records.h"
#include "diagnostic_records/soak_records.h"
#include "platform/child_lifetime.h"
#include "veltric/abandoned_runs.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veltric {

// Available physical memory a run needs: 768 MiB (805306368 bytes), the 512 MiB reference
// SoundFont the worker loads whole plus 256 MiB for the synthesizer's voices, the worker and
// this window. Exactly this amount is enough.
inline constexpr std::uint64_t MINIMUM_AVAILABLE_MEMORY = (512ULL + 256ULL) * 1024 * 1024;
static_assert(MINIMUM_AVAILABLE_MEMORY == 805306368);

inline constexpr int POLL_INTERVAL_MS = 150;
inline constexpr int CLOSE_WAIT_MS = 3000;
// How long a soak asked to stop may take to report what it played before it is ended.
inline constexpr int SOAK_FINISH_WAIT_MS = 10000;

inline constexpr const char* WORKER_START_FAILURE = "The diagnostic worker could not start.";
// The error of a run whose worker ended (killed, crashed, or exited with a failure) without
// saying why, before how it ended: "The measuring process ended unexpectedly (killed by
// signal 9)."
inline constexpr const char* WORKER_ENDED = "The measuring process ended unexpectedly";
inline constexpr const char* CANCELLED_STATUS = "Test cancelled. No settings were changed.";

struct SupervisorSettings {
    QString worker_program; // the executable started with --worker
    QString soundfont;      // passed as SOUNDFONT
    // When not empty and SOUNDFONT does not exist: the generator that makes it first
    // (`make_soundfont --ensure --output SOUNDFONT`), its progress shown as progress records.
    QString soundfont_maker;
};

// Progress line while the reference SoundFont is made, before the first check: "Making the
// reference SoundFont for the first check: 40%".
inline constexpr const char* MAKING_SOUNDFONT_STATUS =
    "Making the reference SoundFont for the first check: %1%";
inline constexpr const char* SOUNDFONT_MAKE_FAILURE =
    "The reference SoundFont could not be made in %1 (is the disk full?).";

// This executable and ROOT/runtime/reference.sf2 (the installed package's, in
// /var/cache/veltric). Where that is missing, the user's own copy in
// USER_CACHE/veltric/reference.sf2, made by ROOT/make_soundfont when it is missing too.
// Throws std::runtime_error with the reason when the system cannot tell the executable's
// path.
SupervisorSettings default_supervisor_settings();

// Platform reading of the available physical memory, in bytes.
std::uint64_t available_memory_bytes();

// Why a run may not start: the title and text of the notice shown instead.
struct Refusal {
    std::string title;
    std::string text;
};

// The two checks made before a run starts, in order: a device must be selected, then at
// least MINIMUM_AVAILABLE_MEMORY must be available (memory is read only when a device is).
std::optional<Refusal> start_refusal(const std::string& device,
                                     const std::function<std::uint64_t()>& available_memory);

class RunSupervisor {
public:
    struct Events {
        // A "progress" record whose text has been replaced by the plain-language line.
        std::function<void(const diagnostic::ProgressRecord& record)> progress;
        // The TrialRecord of a "trial" record.
        std::function<void(const diagnostic::TrialRecord& trial)> trial;
        // The run has ended (worker ended, killed or never started): the log has been read a
        // last time and polling has stopped. result(), error() and cancelled() are final.
        std::function<void()> finished;
        // A soak's once-a-second status record.
        std::function<void(const diagnostic::SoakStatusRecord& status)> soak_status = {};
    };

    // Removes the folders of runs whose supervisor was killed, then creates the private
    // temporary directory (owner-only access). Workers started here end with this process,
    // however it ends.
    RunSupervisor(SupervisorSettings settings, Events events);
    // Kills a worker that still runs and removes the temporary directory.
    ~RunSupervisor();

    RunSupervisor(const RunSupervisor&) = delete;
    RunSupervisor& operator=(const RunSupervisor&) = delete;

    // Empties the log and forgets the previous run (result, error, cancelled flag). The
    // caller updates its display after this and before launch().
    void prepare();
    // Starts the worker for `device` and the poll timer. A worker that cannot start ends the
    // run with error() = WORKER_START_FAILURE and the finished callback.
    // `mode` follows SOUNDFONT on the worker's command line (none: the check).
    void launch(const QString& device, const QStringList& mode = {});
    // Asks a soak under way to end and report what it played: the stop file beside the log.
    // False when it could not be made.
    bool ask_to_finish();

    // Reads the records appended since the last reading and acts on each.
    void poll();
    // Marks the run cancelled and kills the worker; nothing else when none runs.
    void stop();
    // Window closing: cancels and kills a worker that is starting or running and waits up
    // to CLOSE_WAIT_MS for it to end (its finished callback runs within), then removes the
    // temporary directory. Returns false when the directory could not be removed.
    bool shutdown();

    bool running() const { return running_; }
    const std::optional<diagnostic::Json>& result() const { return result_; }
    const std::optional<std::string>& error() const { return error_; }
    // The result read as a soak's report, when it is one. result() keeps its JSON as received,
    // for keeping it byte for byte.
    std::optional<diagnostic::SoakReport> soak_report() const;
    bool cancelled() const { return cancelled_; }
    // How the last worker ended when it did not end well ("killed by signal 9", "exit status
    // 3"); nothing for a clean exit or before it ended.
    const std::optional<std::string>& worker_end() const { return worker_end_; }

    const SupervisorSettings& settings() const { return settings_; }
    QString temp_path() const;
    QString log_path() const { return log_path_; }
    QProcess& process() { return process_; }

private:
    void on_process_error(QProcess::ProcessError error);
    void on_finished();
    void finish_run();

    void on_started();
    // Starts the worker itself, once the SoundFont is there.
    void start_worker();
    // The generator's end: the worker starts, or the run ends with the error.
    void soundfont_made(int exit_code, QProcess::ExitStatus status);
    void report_soundfont_progress();

    SupervisorSettings settings_;
    Events events_;
    std::unique_ptr<platform::ChildLifetime> lifetime_;
    std::unique_ptr<QTemporaryDir> temp_;
    QString log_path_;
    diagnostic::LogReader reader_;
    std::optional<diagnostic::Json> result_;
    std::optional<std::string> error_;
    std::optional<std::string> worker_end_;
    bool cancelled_ = false;
    bool running_ = false;
    bool making_soundfont_ = false; // process_ runs the generator, not yet the worker
    QString device_;
    QStringList mode_; // the worker's mode arguments after the SoundFont (a soak's)
    QProcess process_;
    QTimer timer_;
};

} // namespace veltric
