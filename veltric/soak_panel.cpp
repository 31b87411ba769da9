/*
 * Runs one soak at a time through a RunSupervisor and shows it live on a timeline with a status
 * line and a Stop button. Status records reach the timeline as the supervisor polls the log, and
 * the finished callback then chooses between the worker's own report, one rebuilt from the
 * timeline, and a message that nothing was kept. Stopping is a request with a time limit: the
 * worker is asked to finish and report, and is killed when the limit passes.
 */
#include "veltric/soak_panel.h"

#include "diagnostic_records/json_text.h"
#include "platform/clock.h"
#include "veltric/history_store.h"
#include "veltric_core/soak_live.h"
#include "veltric_core/soak_text.h"
#include "veltric_core/wording.h"
#include "veltric_visual/soak_timeline.h"
#include "veltric_worker_mode/soak_mode.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltric {

using diagnostic::Json;

// The progress and trial callbacks stay empty, which the supervisor tests for before each call.
// The other two use widgets created in the body below, which works because the supervisor calls
// back no earlier than launch().
SoakPanel::SoakPanel(SupervisorSettings settings, QWidget* parent)
    : QWidget(parent),
      supervisor_(std::move(settings),
                  RunSupervisor::Events{{},
                                        {},
                                        [this] { ended(); },
                                        [this](const diagnostic::SoakStatusRecord& status) {
                                            show_status(status);
                                        }}) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    timeline_ = new SoakTimeline;
    layout->addWidget(timeline_, 1);
    auto* row = new QHBoxLayout;
    status_ = new QLabel;
    status_->setWordWrap(true);
    row->addWidget(status_, 1);
    stop_ = new QPushButton(QStringLiteral("&Stop"));
    stop_->setAccessibleName(QStringLiteral("Stop the run"));
    stop_->setEnabled(false);
    row->addWidget(stop_);
    layout->addLayout(row);
    connect(stop_, &QPushButton::clicked, this, [this] { stop(); });

    give_up_.setSingleShot(true);
    give_up_.setInterval(SOAK_FINISH_WAIT_MS);
    // The kill marks the run cancelled; the display is updated later, when the worker's end brings
    // ended().
    connect(&give_up_, &QTimer::timeout, this, [this] { supervisor_.stop(); });
}

SoakPanel::~SoakPanel() = default;

void SoakPanel::say(const QString& text) {
    status_->setText(text);
    // The picture's figures in words, for a screen reader.
    timeline_->setAccessibleDescription(text);
}

void SoakPanel::start(const QString& device, int buffer, int notes) {
    result_.reset();
    last_glitch_at_.reset();
    diagnostic::SoakReport start;
    start.buffer = buffer;
    start.notes = notes;
    start.output = device.toStdString();
    start.soundfont = QFileInfo(supervisor_.settings().soundfont).fileName().toStdString();
    start.started_at = platform::wall_seconds();
    timeline_->begin(std::move(start));
    say(QStringLiteral("Getting the workout ready to go on\u2026"));
    // Enabled before launch(), which can fail at once and run ended() inside the call; enabling
    // afterwards would leave Stop active with no run.
    stop_->setEnabled(true);
    supervisor_.prepare();
    QStringList mode;
    for (const std::string& arg :
         soak_mode_arguments(diagnostic::MAX_SOAK_SECONDS, buffer, notes)) {
        mode.push_back(QString::fromStdString(arg));
    }
    supervisor_.launch(device, mode);
}

void SoakPanel::stop() {
    if (!supervisor_.running()) {
        return;
    }
    // Disabled first, so that a second click cannot restart the ten seconds given to the worker.
    stop_->setEnabled(false);
    say(QStringLiteral("Stopping\u2026"));
    if (!supervisor_.ask_to_finish()) {
        supervisor_.stop();
        return;
    }
    give_up_.start();
}

bool SoakPanel::shutdown() {
    give_up_.stop();
    return supervisor_.shutdown();
}

void SoakPanel::show_status(const diagnostic::SoakStatusRecord& status) {
    if (give_up_.isActive()) {
        return; // a status written while Stop was on its way
    }
    // A status without a glitch time leaves the last known one standing.
    if (status.last_glitch_at) {
        last_glitch_at_ = status.last_glitch_at;
    }
    timeline_->add(status);
    say(QString::fromStdString(soak_live_text(timeline_->report(), last_glitch_at_)));
}

void SoakPanel::ended() {
    // The supervisor has read the log a last time.
    give_up_.stop();
    stop_->setEnabled(false);
    std::optional<diagnostic::SoakReport> report = supervisor_.soak_report();
    // The JSON as received, so that what is kept is not a rewritten copy of the parsed report.
    std::optional<Json> result = report ? supervisor_.result() : std::nullopt;
    // For example, a worker killed by signal 9 after 40 played seconds passes this test; one that
    // never started has no worker_end(), and a cancelled run is left out.
    if (!report && !supervisor_.cancelled() && supervisor_.worker_end() &&
        timeline_->report().seconds_played > 0.0) {
        // The worker died mid-run without its report: what its status records held is kept,
        // marked as cut, with how it ended.
        result = cut_soak_report(timeline_->report(), supervisor_.error().value_or(WORKER_ENDED),
                                 platform::wall_seconds())
                     .to_json();
        report = diagnostic::SoakReport::from_json(*result);
    }
    if (report) {
        const std::optional<std::string> not_kept = keep_check(diagnostic::to_log_json(*result));
        result_ = std::move(report);
        timeline_->show_report(*result_);
        // Not say(): here the label and the screen reader's description get different texts, and
        // only the label's is given not_kept.
        status_->setText(QString::fromStdString(soak_ended_text(*result_, not_kept)));
        timeline_->setAccessibleDescription(QString::fromStdString(soak_summary_text(*result_)));
    } else if (supervisor_.cancelled()) {
        say(QStringLiteral("Stopped before it could tell what it measured: nothing was kept."));
    } else {
        say(QString::fromStdString(
            "The run could not finish." +
            (supervisor_.error() ? " Diagnostic error: " + *supervisor_.error() : std::string())));
    }
    // Sent for each outcome, after result_ is settled; result_ stays empty when there was no
    // report.
    emit finished();
}

} // namespace veltric
