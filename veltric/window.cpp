/*
 * Builds the main window and moves it between three states: idle, checking and keep-playing. A
 * check runs from start() through the supervisor, whose callbacks bring progress, trials and the
 * end back to the display; finished() then shows the verdict, tries to keep the report and may
 * offer the longer run. That run goes through the soak panel, which reports its end by a signal.
 * Both paths disable the output list and the run button while they play and enable them again in
 * their finish handlers, so those handlers are what makes the window usable again.
 */
#include "veltric/window.h"

#include "diagnostic_core/system_info.h"
#include "diagnostic_records/received_report.h"
#include "platform/audio_outputs.h"
#include "veltric/capture_modes.h"
#include "veltric/history_store.h"
#include "veltric/soak_panel.h"
#include "veltric/window_role.h"
#include "veltric_core/check_status_text.h"
#include "veltric_core/latency_text.h"
#include "veltric_core/report_files.h"
#include "veltric_core/soak_plan.h"
#include "veltric_core/wording.h"
#include "veltric_visual/calibration_visual.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace veltric {

using diagnostic::Json;

namespace {

constexpr const char* NO_OUTPUT_PLACEHOLDER = "No speakers or headphones found";
constexpr const char* OUTPUTS_NAME = "Speakers or headphones to test";

// The note under the bar, for the check and for the keep-playing run that goes on until Stop.
// Both workloads are measured, never played aloud, so neither note promises sound.
const QString CHECK_NOTE =
    QStringLiteral("About 2\u20133 minutes \u00b7 We give your computer a demanding music "
                   "workout.\nNo installation or settings changes. Your results stay on "
                   "your computer.");
const QString SOAK_NOTE =
    QStringLiteral("Until you press Stop, at most 24 hours \u00b7 The same workout goes on "
                   "silently: measured, never played.\nNo installation or settings changes. "
                   "Your results stay on your computer.");

// The bar's scale during a check: the upper end of "about 2–3 minutes", in seconds. A longer
// check stays just short of the end until its verdict.
constexpr int CHECK_SECONDS = 180;

} // namespace

WindowSettings default_window_settings() {
    // The memory and output readers are handed over as functions, not as values: memory is read
    // afresh at each start, the outputs when the window is built.
    return WindowSettings{default_supervisor_settings(), available_memory_bytes,
                          platform::audio_output_labels};
}

// The supervisor is built from settings_, not from the parameter, which has been moved from by
// then; this relies on settings_ being declared before supervisor_. The callbacks use widgets that
// exist only once build_layout() has run, so none may fire before that.
Window::Window(const LookValues& look, WindowSettings settings, QWidget* parent)
    : QWidget(parent), look_(look), settings_(std::move(settings)),
      supervisor_(settings_.run,
                  RunSupervisor::Events{
                      [this](const diagnostic::ProgressRecord& record) { show_progress(record); },
                      [this](const diagnostic::TrialRecord& trial) {
                          ++trials_;
                          visual_->trial(trial);
                      },
                      [this] { finished(); }}) {
    // Comes before any widget is made, because Qt keeps an accessible interface for a widget's
    // whole life: one created before the factory is installed would keep the wrong role.
    give_windows_their_role();
    setWindowTitle(QStringLiteral("Orvalis \u2022 Veltric"));
    resize(look_.target_width, look_.target_height);
    build_layout();
}

Window::~Window() = default;

// The parts are added in the order they appear. describe_progress() has to come last, since it
// reads the status label and writes to the progress bar.
void Window::build_layout() {
    auto* layout = new QVBoxLayout(this);
    if (look_.compact) {
        layout->setContentsMargins(22, 14, 22, 14);
        layout->setSpacing(8);
    } else {
        layout->setContentsMargins(32, 26, 32, 26);
        layout->setSpacing(15);
    }
    add_heading(*layout);
    // Taken once per window; report dialogs get this copy through report_context().
    system_ = diagnostic::capture_system_info();
    add_measures(*layout);
    add_output_choice(*layout);
    add_status(*layout);
    add_buttons(*layout);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { show_elapsed(); });
    describe_progress();
}

void Window::add_heading(QVBoxLayout& layout) {
    layout.addWidget(brand(look_));

    auto* title = new QLabel(QStringLiteral("Test before you invest."));
    title->setObjectName("title");
    layout.addWidget(title);

    auto* intro = new QLabel(QStringLiteral("Veltric \u00b7 Free Orvalis compatibility check"));
    intro->setObjectName("intro");
    layout.addWidget(intro);
}

void Window::add_measures(QVBoxLayout& layout) {
    // Made without a parent, like the other widgets here: adding it to the layout gives it to the
    // window, which then deletes it.
    visual_ = new CalibrationVisual(nullptr, true);
    if (look_.compact) {
        visual_->setMinimumHeight(210);
    }
    layout.addWidget(visual_, 1);
    // Takes the visual's place while a soak plays, and keeps its timeline until the next check.
    soak_ = new SoakPanel(settings_.run);
    // A hidden widget takes no room in a layout, and the panel has the same stretch as the visual,
    // so hiding one and showing the other swaps them in place.
    soak_->hide();
    layout.addWidget(soak_, 1);
    connect(soak_, &SoakPanel::finished, this, [this] { soak_finished(); });
}

void Window::add_output_choice(QVBoxLayout& layout) {
    // Alt+T moves to the list.
    auto* outputs_label = new QLabel(QStringLiteral("Speakers or headphones to &test"));
    layout.addWidget(outputs_label);

    outputs_ = new QComboBox;
    // Named by its label, not by the output that happens to be chosen.
    outputs_label->setBuddy(outputs_);
    outputs_->setAccessibleName(QString::fromUtf8(OUTPUTS_NAME));
    // Items go in before the placeholder is set: QComboBox selects its first item by itself only
    // while it has no placeholder text. An output plugged in later does not appear in this list.
    for (const std::string& label : settings_.list_outputs()) {
        outputs_->addItem(QString::fromStdString(label));
    }
    // Shown only while nothing is selected, that is when no output was found; the current
    // text stays empty, so "Check my computer" still refuses.
    outputs_->setPlaceholderText(QString::fromUtf8(NO_OUTPUT_PLACEHOLDER));
    layout.addWidget(outputs_);
}

void Window::add_status(QVBoxLayout& layout) {
    status_ = new QLabel;
    show_as(*status_, ShownAs::status);
    status_->setText(QStringLiteral("Find out how well your computer handles demanding music."));
    status_->setWordWrap(true);
    layout.addWidget(status_);

    progress_ = new QProgressBar;
    // Idle is 0 of 1, an empty bar. A range of 0 to 0 would make Qt draw a moving busy bar
    // instead.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Progress of the check"));
    layout.addWidget(progress_);

    note_ = new QLabel(CHECK_NOTE);
    note_->setObjectName("intro");
    note_->setWordWrap(true);
    layout.addWidget(note_);
}

void Window::add_buttons(QVBoxLayout& layout) {
    auto* buttons = new QHBoxLayout;
    auto* geeks = new QPushButton(QStringLiteral("&Info for geeks"));
    run_ = new QPushButton(QStringLiteral("C&heck my computer"));
    cancel_ = new QPushButton(QStringLiteral("&Cancel"));
    cancel_->setEnabled(false);
    keep_playing_ = new QPushButton(QStringLiteral("Keep &playing"));
    keep_playing_->setAccessibleName(QStringLiteral("Keep playing"));
    keep_playing_->hide();
    buttons->addWidget(geeks);
    buttons->addWidget(run_);
    buttons->addWidget(keep_playing_);
    buttons->addWidget(cancel_);
    layout.addLayout(buttons);

    // result() is read at the click, so the dialog gets the latest run's report, or none.
    connect(geeks, &QPushButton::clicked, this, [this] { show_geeks(result()); });
    connect(run_, &QPushButton::clicked, this, [this] { start(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { stop(); });
    connect(keep_playing_, &QPushButton::clicked, this, [this] { keep_playing(); });
}

void Window::show_elapsed() {
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
    // Whole seconds, held one below the maximum: 12.7 s gives 12, and 200 s gives 179 of 180, so
    // only finished() can fill the bar.
    progress_->setValue(std::min(CHECK_SECONDS - 1, static_cast<int>(seconds)));
    describe_progress();
}

void Window::describe_progress() {
    // The bar gives the elapsed share as its value; its description says in words where the
    // check is and how long it has taken, as the terminal's status line does.
    if (tick_.isActive()) {
        // The timer doubles as the sign that a check is under way, so callers must start or stop
        // it, and set the status text, before they call this.
        progress_->setAccessibleDescription(
            QString::fromStdString(status_text(status_->text().toStdString(), trials_,
                                               static_cast<double>(clock_.elapsed()) / 1000.0)));
    } else {
        progress_->setAccessibleDescription(status_->text());
    }
}

// The system and error entries are functions that read the window when called, so a context must
// not be used after the window is gone.
ReportContext Window::report_context() {
    ReportContext context;
    context.parent = this;
    context.look = look_;
    context.system = [this] { return system_; };
    context.error = [this] { return error(); };
    return context;
}

void Window::show_summary(const std::string& title, const std::string& body,
                          const std::optional<Json>& report) {
    veltric::show_summary(report_context(), title, body, report);
}

void Window::show_geeks(const std::optional<Json>& report) {
    veltric::show_geeks(report_context(), report);
}

void Window::start() {
    const std::string device = outputs_->currentText().toStdString();
    // Refusal is decided before anything changes, so a refused start leaves the previous result
    // and the buttons as they were.
    if (const auto refusal = start_refusal(device, settings_.available_memory)) {
        show_summary(refusal->title, refusal->text, std::nullopt);
        return;
    }
    supervisor_.prepare();
    run_->setEnabled(false);
    outputs_->setEnabled(false);
    cancel_->setEnabled(true);
    // An earlier offer carries the buffer and notes of the former check, so it goes away until the
    // new one has passed.
    keep_playing_->hide();
    soak_->hide();
    visual_->show();
    note_->setText(CHECK_NOTE);
    progress_->show();
    progress_->setRange(0, CHECK_SECONDS);
    progress_->setValue(0);
    trials_ = 0;
    clock_.start();
    tick_.start();
    visual_->begin();
    status_->setText(QString::fromUtf8(GETTING_READY));
    describe_progress();
    // Launched last, so that whatever the worker reports meets a display, trial count and clock
    // already reset.
    supervisor_.launch(outputs_->currentText());
}

void Window::keep_playing() {
    // Only one worker may measure at a time. The button is hidden or disabled meanwhile, but the
    // method is public and can be called directly.
    if (soak_->running() || running()) {
        return;
    }
    const std::string device = outputs_->currentText().toStdString();
    if (const auto refusal = start_refusal(device, settings_.available_memory)) {
        show_summary(refusal->title, refusal->text, std::nullopt);
        return;
    }
    run_->setEnabled(false);
    outputs_->setEnabled(false);
    keep_playing_->setEnabled(false);
    visual_->hide();
    soak_->show();
    // The soak panel has its own line of how long it has run; a bar cannot fill up to "Stop".
    progress_->hide();
    note_->setText(SOAK_NOTE);
    status_->setText(
        QStringLiteral("Measuring at buffer %1 with %2 notes, silently, until you press Stop.")
            .arg(keep_buffer_)
            .arg(keep_notes_));
    describe_progress();
    // Comes last, so that a soak that ends at once finds the controls already disabled and
    // soak_finished() can enable them again.
    soak_->start(outputs_->currentText(), keep_buffer_, keep_notes_);
}

void Window::soak_finished() {
    run_->setEnabled(true);
    outputs_->setEnabled(true);
    keep_playing_->setEnabled(true);
    progress_->show();
    note_->setText(CHECK_NOTE); // what "Check my computer" takes
    // The panel's closing line becomes the window's status. The panel itself stays visible until
    // start() hides it.
    status_->setText(soak_->status()->text());
    describe_progress();
}

void Window::offer_keep_playing(const diagnostic::CalibrationReport& report) {
    // Returning here leaves the button hidden, as start() left it.
    if (!report_passed(report) || !report.recommendation) {
        return;
    }
    const SoakPlan plan = keep_playing_plan(report);
    // Stored because the click comes later, when this report is no longer at hand.
    keep_buffer_ = plan.buffer;
    keep_notes_ = plan.notes;
    keep_playing_->setToolTip(
        QStringLiteral("Goes on measuring, silently, at buffer %1 with %2 notes, drawing every "
                       "second, until Stop")
            .arg(keep_buffer_)
            .arg(keep_notes_));
    keep_playing_->setAccessibleDescription(keep_playing_->toolTip());
    keep_playing_->setEnabled(true);
    keep_playing_->show();
}

void Window::poll() {
    supervisor_.poll();
}

void Window::stop() {
    // Ends the check only; a soak is stopped from its own panel.
    supervisor_.stop();
}

void Window::show_progress(const diagnostic::ProgressRecord& record) {
    visual_->progress(record);
    // A record without text clears the status line.
    status_->setText(QString::fromStdString(record.text.value_or("")));
    describe_progress();
}

void Window::finished() {
    // The supervisor has read the log a last time and stopped polling.
    run_->setEnabled(true);
    outputs_->setEnabled(true);
    cancel_->setEnabled(false);
    tick_.stop();
    progress_->setRange(0, 1);
    // The bar ends full whatever the outcome, cancelled included.
    progress_->setValue(1);
    const std::optional<diagnostic::ReceivedReport> received =
        diagnostic::received_report(result());
    visual_->finish(received ? std::optional(received->typed) : std::nullopt, cancelled());
    // A cancelled run leaves before keep_check(), so it is neither kept nor followed by a dialog.
    // Closing the window during a check relies on this.
    if (cancelled()) {
        status_->setText(QString::fromUtf8(CANCELLED_STATUS));
        describe_progress();
        return;
    }
    // Said where the verdict's title stands: a check that was not kept must not look kept.
    const std::optional<std::string> not_kept = keep_check(report_file_text(result(), error()));
    // The offer and the status line are in place before the dialog opens. If keeping the report
    // failed, the status line says so, while the dialog still gives the verdict.
    if (received) {
        offer_keep_playing(received->typed);
        const auto [title, body] = plain_report(received->typed);
        status_->setText(QString::fromStdString(not_kept ? REPORT_NOT_KEPT + *not_kept : title));
        describe_progress();
        show_summary(title, with_latency_line(body, received->typed), received->document);
        return;
    }
    if (not_kept) {
        status_->setText(QString::fromStdString(REPORT_NOT_KEPT + *not_kept));
        describe_progress();
    }
    show_summary(UNFINISHED_TITLE, unfinished_text(), std::nullopt);
}

void Window::closeEvent(QCloseEvent* event) {
    // Both workers are ended before the close is accepted; the soak panel and the check have
    // separate supervisors, so each needs its own shutdown.
    soak_->shutdown();
    supervisor_.shutdown();
    event->accept();
}

} // namespace veltric
