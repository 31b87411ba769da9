/*
 * Turns command-line flags into unattended runs of the main window that leave pictures behind.
 * parse_capture_plan works on the arguments alone; arm_capture_modes then schedules the plan as Qt
 * timers, and no picture is taken until the event loop runs. Dialogs are caught by polling for an
 * active modal widget, because timers keep firing while a dialog runs a nested event loop. Missing
 * operands surface as UsageError before anything is armed, while failed picture writes stay
 * silent.
 */
#include "veltric/capture_modes.h"

#include "diagnostic_records/received_report.h"
#include "platform/whole_file.h"
#include "veltric/window.h"
#include "veltric_core/latency_text.h"
#include "veltric_core/read_report.h"
#include "veltric_core/report_files.h"
#include "veltric_core/wording.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <array>
#include <string_view>

namespace veltric {

using diagnostic::Json;

namespace {

constexpr std::array<std::string_view, 5> CAPTURE_FLAGS = {"--smoke", "--smoke-cancel", "--preview",
                                                           "--report-preview", "--geeks-preview"};

// The whole argument must match: "--smoke" counts, "--smoke=out" does not.
bool is_capture_flag(const std::string& arg) {
    return std::find(CAPTURE_FLAGS.begin(), CAPTURE_FLAGS.end(), arg) != CAPTURE_FLAGS.end();
}

std::optional<std::size_t> position_of(const std::vector<std::string>& args,
                                       std::string_view flag) {
    // Only the first occurrence counts, and operands are counted from there.
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - args.begin());
}

// The argument `distance` places after `at`; missing when absent or itself a capture flag.
QString operand(const std::vector<std::string>& args, std::size_t at, std::size_t distance,
                std::string_view flag, const char* what) {
    // With {"--preview", "a.png"} and distance 1 the index is 0 + 1 = 1, giving "a.png"; without
    // that second argument, index 1 equals the size and throws.
    const std::size_t index = at + distance;
    if (index >= args.size() || is_capture_flag(args[index])) {
        throw UsageError(std::string(flag) + " needs " + what);
    }
    return QString::fromStdString(args[index]);
}

// args must not be empty, because back() is read unchecked; parse_capture_plan calls this only
// after finding the flag in args.
QString destination(const std::vector<std::string>& args, std::string_view flag) {
    // The destination is the last argument, wherever the flag stands.
    if (is_capture_flag(args.back())) {
        throw UsageError(std::string(flag) + " needs a destination directory as the last argument");
    }
    return QString::fromStdString(args.back());
}

// Whole or not at all, as every file of the program; a capture that cannot be written is not
// reported (the mode goes on).
void write_file(const QString& path, const std::string& bytes) {
    try {
        platform::write_whole_file(path.toStdString(), bytes);
    } catch (const platform::WriteError&) {
    }
}

// Qt's grab of the widget as drawn, saved in the format of the name's suffix. A picture that
// cannot be written is not reported: the mode goes on.
void picture(QWidget* widget, const QString& file) {
    // Encoding in memory first means a suffix Qt cannot write leaves no file. For "report.png" the
    // suffix "png" becomes the format "PNG".
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    if (widget->grab().save(&encoded, QFileInfo(file).suffix().toUpper().toUtf8().constData())) {
        write_file(file, encoded.data().toStdString());
    }
}

// Takes the active modal widget, pictures it, accepts it. False when none is open.
bool capture_modal(const QString& file) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        return false;
    }
    picture(modal, file);
    // accept() also ends a dialog's own event loop, so code waiting in exec() can go on. A modal
    // widget that is not a QDialog has no accept() and is closed instead.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->accept();
    } else {
        modal->close();
    }
    return true;
}

// Without cancel, the program quits after a modal widget has been pictured; with cancel, no dialog
// is awaited and fixed times end it.
void arm_smoke(Window& window, const QString& dir, bool cancel) {
    QDir().mkpath(dir);
    const QDir destination(dir);
    if (!cancel) {
        auto* dismiss = new QTimer(&window);
        dismiss->setInterval(200);
        // Ticks without a modal widget do nothing. The reference to window holds because the
        // connection ends with window, its context object; destination is copied since this
        // function returns before the first tick.
        QObject::connect(dismiss, &QTimer::timeout, &window, [&window, destination] {
            if (!capture_modal(destination.filePath("report.png"))) {
                return;
            }
            write_file(destination.filePath("result.json"),
                       report_file_text(window.result(), window.error()));
            // The delay lets the event loop deal with the accepted dialog before quitting, and is
            // shorter than the 200 ms poll.
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
        });
        dismiss->start();
    }
    // All delays count from arming, not from each other: the pictures at 1800 and 2050 ms are due
    // 1500 and 1750 ms after the start.
    QTimer::singleShot(300, &window, [&window] { window.start(); });
    QTimer::singleShot(1800, &window, [&window, destination] {
        picture(&window, destination.filePath("running-1.png"));
    });
    QTimer::singleShot(2050, &window, [&window, destination] {
        picture(&window, destination.filePath("running-2.png"));
    });
    if (cancel) {
        // Leaves 900 ms until the quit at 3400 ms, which is not tied to the run having ended.
        QTimer::singleShot(2500, &window, [&window] { window.stop(); });
        QTimer::singleShot(3400, qApp, &QCoreApplication::quit);
    }
}

// One timer opens the dialog at 200 ms, the other looks every 150 ms for something to picture. The
// tick at 150 ms normally comes too early and the one near 300 ms is the first that can succeed.
// Polling separately also works if opening the dialog blocks.
void arm_report_preview(Window& window, const CapturePlan::ReportPreview& preview) {
    // Read at once, before the event loop: a bad file ends start-up here.
    Json report;
    try {
        report = read_report_file(preview.report_file.toStdString());
    } catch (const NotAReportError& error) {
        throw UsageError(error.what());
    }
    // Copied out of preview, since the callbacks run after this function has returned and must not
    // rely on the plan still existing.
    const QString image = preview.image_file;
    auto* capture = new QTimer(&window);
    capture->setInterval(150);
    QObject::connect(capture, &QTimer::timeout, &window, [image] {
        if (capture_modal(image)) {
            QCoreApplication::quit();
        }
    });
    capture->start();
    const bool geeks = preview.geeks;
    QTimer::singleShot(200, &window, [&window, report, geeks] {
        if (geeks) {
            window.show_geeks(report);
        } else {
            if (const auto received = diagnostic::received_report(report)) {
                const auto [title, body] = plain_report(received->typed);
                window.show_summary(title, with_latency_line(body, received->typed),
                                    received->document);
            } else {
                window.show_summary(UNFINISHED_TITLE, unfinished_text(), std::nullopt);
            }
        }
    });
}

} // namespace

bool has_capture_flag(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), is_capture_flag);
}

// The modes are looked up independently, so one command line can set several. "--smoke" and
// "--smoke-cancel" together get the same directory, as both take the last argument.
CapturePlan parse_capture_plan(const std::vector<std::string>& args) {
    CapturePlan plan;
    if (position_of(args, "--smoke")) {
        plan.smoke = destination(args, "--smoke");
    }
    if (position_of(args, "--smoke-cancel")) {
        plan.smoke_cancel = destination(args, "--smoke-cancel");
    }
    if (const auto at = position_of(args, "--preview")) {
        plan.preview = operand(args, *at, 1, "--preview", "an image file");
    }
    // With both preview flags, "--geeks-preview" alone counts.
    for (const std::string_view flag : {"--geeks-preview", "--report-preview"}) {
        if (const auto at = position_of(args, flag)) {
            CapturePlan::ReportPreview preview;
            preview.geeks = flag == "--geeks-preview";
            // For {"--report-preview", "r.json", "out.png"} the flag is at 0, so places 1 and 2
            // give report and image.
            preview.report_file = operand(args, *at, 1, flag, "a report file and an image file");
            preview.image_file = operand(args, *at, 2, flag, "a report file and an image file");
            plan.report_preview = preview;
            break;
        }
    }
    return plan;
}

void arm_capture_modes(Window& window, const CapturePlan& plan) {
    // The one step that can fail comes first, so a bad report file arms nothing.
    if (plan.report_preview) {
        arm_report_preview(window, *plan.report_preview);
    }
    if (plan.smoke) {
        arm_smoke(window, *plan.smoke, false);
    }
    if (plan.smoke_cancel) {
        arm_smoke(window, *plan.smoke_cancel, true);
    }
    if (plan.preview) {
        const QString image = *plan.preview;
        // The wait gives the window time to be shown and laid out; this mode starts no run itself.
        QTimer::singleShot(700, &window, [&window, image] {
            picture(&window, image);
            QCoreApplication::quit();
        });
    }
}

} // namespace veltric
