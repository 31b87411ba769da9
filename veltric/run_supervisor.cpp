#include "veltric/run_supervisor.h"

#include "diagnostic_records/soak_records.h"
#include "platform/executable_path.h"
#include "platform/platform_texts.h"
#include "platform/state_folder.h"
#include "platform/system_facts.h"
#include "veltric_core/program.h"
#include "veltric_core/wording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace veltric {

using diagnostic::Json;

namespace {

QString to_qstring(const std::filesystem::path& path) {
    return QFileInfo(path).filePath();
}

// A run's own folder, after the folders of killed supervisors are gone from the same place.
std::unique_ptr<QTemporaryDir> make_run_folder() {
    const QString temp = QDir::tempPath();
    remove_abandoned_run_folders(QFileInfo(temp).filesystemFilePath());
    const QString name =
        QString::fromStdString(run_folder_template(platform::current_process_id()));
    return std::make_unique<QTemporaryDir>(temp + "/" + name);
}

// The child's part of tying the worker to this process. Qt has a hook between fork and exec
// only where processes are forked; elsewhere adopting the started worker is all it takes.
void set_child_setup(QProcess& process, const platform::ChildLifetime& lifetime) {
#if defined(Q_OS_UNIX)
    process.setChildProcessModifier([&lifetime] { lifetime.in_child(); });
#else
    (void)process;
    (void)lifetime;
#endif
}

} // namespace

SupervisorSettings default_supervisor_settings() {
    // The worker is this executable and the SoundFont lies below its folder (ROOT): when the
    // system cannot tell its path there is nothing to start, and that one error, with its
    // reason, goes to the caller.
    SupervisorSettings settings;
    settings.worker_program = to_qstring(platform::executable_path());
    settings.soundfont = to_qstring(ROOT() / "runtime" / "reference.sf2");
    // exists() follows the link: a package whose postinst found no room, or a removed cache.
    const std::filesystem::path cache = platform::user_cache_folder();
    if (!QFileInfo::exists(settings.soundfont) && !cache.empty()) {
        settings.soundfont = to_qstring(cache / "veltric" / "reference.sf2");
        settings.soundfont_maker = to_qstring(ROOT() / "make_soundfont");
    }
    return settings;
}

std::uint64_t available_memory_bytes() {
    return platform::memory_snapshot().available_bytes;
}

std::optional<Refusal> start_refusal(const std::string& device,
                                     const std::function<std::uint64_t()>& available_memory) {
    if (device.empty()) {
        return Refusal{"Could not start the test", platform::platform_texts().no_output_refusal};
    }
    if (available_memory() < MINIMUM_AVAILABLE_MEMORY) {
        return Refusal{"Hmm\u2026 there is not enough free memory.",
                       "Your computer needs more free memory to run the test. Close other "
                       "programs and try again. No settings were changed."};
    }
    return std::nullopt;
}

RunSupervisor::RunSupervisor(SupervisorSettings settings, Events events)
    : settings_(std::move(settings)), events_(std::move(events)),
      lifetime_(std::make_unique<platform::ChildLifetime>()),
      // QTemporaryDir creates the directory with owner-only access (0700 on Unix).
      temp_(make_run_folder()),
      log_path_(temp_->isValid() ? temp_->filePath("progress.jsonl") : QString()),
      reader_(QFileInfo(log_path_).filesystemFilePath()) {
    // The worker says everything through the log; its standard streams are not read, so they
    // go nowhere rather than filling a pipe nobody empties.
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    set_child_setup(process_, *lifetime_);
    QObject::connect(&process_, &QProcess::started, &process_, [this] { on_started(); });
    QObject::connect(&process_, &QProcess::finished, &process_,
                     [this](int, QProcess::ExitStatus) { on_finished(); });
    QObject::connect(&process_, &QProcess::errorOccurred, &process_,
                     [this](QProcess::ProcessError error) { on_process_error(error); });
    timer_.setInterval(POLL_INTERVAL_MS);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
}

RunSupervisor::~RunSupervisor() {
    // The owner is going away: no callback may reach it any more.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    timer_.stop();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(CLOSE_WAIT_MS);
    }
    if (temp_) {
        temp_->remove();
    }
}

QString RunSupervisor::temp_path() const {
    return temp_ ? temp_->path() : QString();
}

void RunSupervisor::prepare() {
    if (!log_path_.isEmpty()) {
        QFile log(log_path_);
        log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    reader_.reset();
    result_.reset();
    error_.reset();
    worker_end_.reset();
    cancelled_ = false;
    running_ = true;
}

void RunSupervisor::launch(const QString& device, const QStringList& mode) {
    if (!temp_->isValid()) {
        // Without the directory there is no log, so no worker could tell its result.
        error_ =
            "The temporary directory could not be created: " + temp_->errorString().toStdString();
        finish_run();
        return;
    }
    device_ = device;
    mode_ = mode;
    making_soundfont_ =
        !settings_.soundfont_maker.isEmpty() && !QFileInfo::exists(settings_.soundfont);
    if (making_soundfont_) {
        report_soundfont_progress();
        process_.start(
            settings_.soundfont_maker,
            {QStringLiteral("--ensure"), QStringLiteral("--output"), settings_.soundfont});
    } else {
        start_worker();
    }
    // A start that failed at once has already run the finish handling.
    if (running_) {
        timer_.start();
    }
}

void RunSupervisor::start_worker() {
    making_soundfont_ = false;
    // The program's own executable, each value one argument (no shell): a device label with
    // blanks and parentheses arrives unchanged.
    process_.start(
        settings_.worker_program,
        QStringList{QStringLiteral("--worker"), log_path_, device_, settings_.soundfont} + mode_);
}

void RunSupervisor::report_soundfont_progress() {
    // The generator writes FILE.partial from start to end, then renames it: its size is the
    // progress. The file is a little larger than its sample data, hence the cap.
    constexpr double SAMPLE_BYTES = 512.0 * 1024 * 1024;
    const qint64 written = QFileInfo(settings_.soundfont + ".partial").size();
    const int percent =
        std::min(99, static_cast<int>(static_cast<double>(written) / SAMPLE_BYTES * 100));
    diagnostic::ProgressRecord record;
    record.text = QString::fromUtf8(MAKING_SOUNDFONT_STATUS).arg(percent).toStdString();
    if (events_.progress) {
        events_.progress(record);
    }
}

void RunSupervisor::soundfont_made(int exit_code, QProcess::ExitStatus status) {
    making_soundfont_ = false;
    if (!cancelled_ && status == QProcess::NormalExit && exit_code == 0 &&
        QFileInfo::exists(settings_.soundfont)) {
        start_worker();
        return;
    }
    // Killed or failed halfway: nothing half-made stays, and the next start begins again.
    QFile::remove(settings_.soundfont + ".partial");
    if (!cancelled_) {
        error_ = QString::fromUtf8(SOUNDFONT_MAKE_FAILURE)
                     .arg(QFileInfo(settings_.soundfont).path())
                     .toStdString();
    }
    finish_run();
}

void RunSupervisor::poll() {
    if (making_soundfont_) {
        report_soundfont_progress();
        return;
    }
    for (const Json& record : reader_.poll()) {
        const std::string kind = record.value(diagnostic::KIND_MEMBER, "");
        if (kind == diagnostic::KIND_PROGRESS) {
            // The worker's own wording is never shown: the copy carries the plain line.
            diagnostic::ProgressRecord shown = diagnostic::ProgressRecord::from_json(record);
            shown.text = plain_progress(shown);
            if (events_.progress) {
                events_.progress(shown);
            }
        } else if (kind == diagnostic::KIND_TRIAL) {
            const auto trial = record.find(diagnostic::TRIAL_MEMBER);
            if (trial != record.end() && events_.trial) {
                events_.trial(diagnostic::TrialRecord::from_json(*trial));
            }
        } else if (kind == diagnostic::KIND_RESULT) {
            // Kept as received: the technical text and result.json show it member for member.
            const auto report = record.find(diagnostic::REPORT_MEMBER);
            if (report != record.end() && !report->is_null()) {
                result_ = *report;
            }
        } else if (kind == diagnostic::KIND_ERROR) {
            const auto text = record.find(diagnostic::TEXT_MEMBER);
            if (text != record.end()) {
                error_ =
                    text->is_string() ? text->get<std::string>() : diagnostic::to_log_json(*text);
            }
        } else if (kind == diagnostic::KIND_SOAK_STATUS && events_.soak_status) {
            events_.soak_status(diagnostic::SoakStatusRecord::from_json(record));
        }
    }
}

std::optional<diagnostic::SoakReport> RunSupervisor::soak_report() const {
    if (!result_ || !diagnostic::is_soak_document(*result_)) {
        return std::nullopt;
    }
    return diagnostic::SoakReport::from_json(*result_);
}

void RunSupervisor::stop() {
    cancelled_ = true;
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
    }
}

bool RunSupervisor::ask_to_finish() {
    if (!temp_->isValid()) {
        return false;
    }
    QFile stop(temp_->filePath(QString::fromUtf8(diagnostic::SOAK_STOP_FILE)));
    return stop.open(QIODevice::WriteOnly);
}

bool RunSupervisor::shutdown() {
    if (process_.state() != QProcess::NotRunning) {
        cancelled_ = true;
        process_.kill();
        // Delivers the finished signal, so the finish handling runs within the wait.
        process_.waitForFinished(CLOSE_WAIT_MS);
    }
    return temp_->remove();
}

void RunSupervisor::on_started() {
    try {
        lifetime_->adopt(process_.processId());
    } catch (const std::exception& e) {
        // A worker that could outlive this process is not run at all.
        error_ = e.what();
        process_.kill();
    }
}

void RunSupervisor::on_process_error(QProcess::ProcessError error) {
    // Only a start failure needs handling here: it sends no finished signal. A crash or a
    // kill ends with the finished signal like any other end.
    if (error == QProcess::FailedToStart && running_) {
        error_ = making_soundfont_ ? QString::fromUtf8(SOUNDFONT_MAKE_FAILURE)
                                         .arg(QFileInfo(settings_.soundfont).path())
                                         .toStdString()
                                   : WORKER_START_FAILURE;
        making_soundfont_ = false;
        finish_run();
    }
}

void RunSupervisor::on_finished() {
    if (running_ && making_soundfont_) {
        soundfont_made(process_.exitCode(), process_.exitStatus());
    } else if (running_) {
        if (process_.exitStatus() == QProcess::CrashExit) {
            worker_end_ = platform::crash_text(process_.exitCode());
        } else if (process_.exitCode() != 0) {
            worker_end_ = "exit status " + std::to_string(process_.exitCode());
        }
        finish_run();
    }
}

void RunSupervisor::finish_run() {
    poll();
    // A worker that ended without a word of why, not by our hand: what its end tells.
    if (worker_end_ && !cancelled_ && !result_ && !error_) {
        error_ = WORKER_ENDED + std::string(" (") + *worker_end_ + ").";
    }
    timer_.stop();
    running_ = false;
    if (events_.finished) {
        events_.finished();
    }
}

} // namespace veltric
