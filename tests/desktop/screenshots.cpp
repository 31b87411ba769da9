// Saves PNGs of the calibration visual in each state (both wordings) and of both dialogs for
// a passing and a failing report into <build>/screenshots, for a look by eye: text fits,
// nothing overlaps, the typographic characters render.

#include "dialog_driver.h"
#include "tests/support/sample_reports.h"
#include "veltric/look.h"
#include "veltric/report_dialogs.h"
#include "veltric/shell/wording.h"
#include "veltric/window.h"
#include "veltric_visual/calibration_visual.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>

using diagnostic::Json;
using test_support::failing_report;
using test_support::passing_report;
using veltric::CalibrationVisual;

namespace {

// The macro has to expand to a string literal, because the compiler joins it to the suffix.
const QString OUT = QStringLiteral(VELTRIC_BUILD_ROOT "/screenshots");

// Writes one PNG under the given name, replacing a file of that name from an earlier run, so names
// must differ within a run. Both checks are non-fatal: a picture that is empty or cannot be
// written is reported by name and the remaining ones are still taken.
void save(const QPixmap& picture, const QString& name) {
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(picture.save(OUT + "/" + name + ".png")) << name.toStdString();
}

} // namespace

TEST(Screenshots, VisualStatesAndDialogs) {
    // Fatal, unlike the checks in save(): without the folder no picture could be written. An
    // existing folder counts as success.
    ASSERT_TRUE(QDir().mkpath(OUT));
    const veltric::LookValues look = veltric::look_values_for(1920, 1040);
    veltric::apply_application_look(*qApp, look);

    // Each state's name becomes part of its file name, and its function brings a newly made visual
    // into that state through the calls a run would make.
    const struct {
        const char* state;
        std::function<void(CalibrationVisual&)> drive;
    } states[] = {
        {"idle", [](CalibrationVisual&) {}},
        {"running",
         [](CalibrationVisual& v) {
             v.begin();
             // The record starts with an empty text, which is then filled from the record itself
             // before the visual gets it. Both wordings are therefore drawn with this same plain
             // text.
             diagnostic::ProgressRecord progress{{}, diagnostic::Stage::polyphony, 192};
             progress.text = veltric::plain_progress(progress);
             v.progress(progress);
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("buffer", 256, 32, true, 128, 18.5)));
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("polyphony", 256, 160, true, 640, 37.5)));
             // Steps the animation by hand, since no event loop runs between here and the grab.
             for (int i = 0; i < 30; ++i) {
                 v.animate();
             }
         }},
        {"recommended",
         [](CalibrationVisual& v) {
             v.begin();
             v.finish(diagnostic::CalibrationReport::from_json(passing_report()));
         }},
        {"not_recommended",
         [](CalibrationVisual& v) {
             v.begin();
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("buffer", 64, 32, false, 128, 96.0)));
             v.finish(diagnostic::CalibrationReport::from_json(failing_report()));
         }},
        {"cancelled",
         [](CalibrationVisual& v) {
             v.begin();
             // This state ends without a report, so nullopt is passed together with the flag.
             v.finish(std::nullopt, true);
         }},
    };
    // Two wordings times five states give ten pictures, from visual_plain_idle.png to
    // visual_technical_cancelled.png. A new visual for each keeps one state from showing through
    // in the next.
    for (bool plain : {true, false}) {
        for (const auto& s : states) {
            CalibrationVisual visual(nullptr, plain);
            visual.resize(686, 250); // the main window's width less its margins
            s.drive(visual);
            save(visual.grab(),
                 QString("visual_%1_%2").arg(plain ? "plain" : "technical", s.state));
        }
    }
    // The narrowest main window (640 wide, compact margins) and the compact minimum height.
    CalibrationVisual narrow(nullptr, true);
    // 596 is the 640 of the window less 44 for both side margins together.
    narrow.resize(596, 210);
    narrow.begin();
    save(narrow.grab(), "visual_plain_running_compact");

    // The narrowest main window (a 660 x 650 work area: 640 x 626) running, once without any output
    // (the list's hint) and once with one.
    for (const auto& outputs : {std::vector<std::string>{}, std::vector<std::string>{"Speakers"}}) {
        // The style belongs to the whole application, so it is set before the window is built and
        // stays in force until the wide look is put back after the loop.
        const veltric::LookValues small = veltric::look_values_for(660, 650);
        veltric::set_application_style(*qApp, small);
        veltric::Window window(
            small, veltric::WindowSettings{{}, [] { return 0; }, [outputs] { return outputs; }});
        window.show();
        window.visual()->begin();
        // A range of 0 to 0 turns the bar into Qt's busy indicator, which shows no percentage.
        window.progress()->setRange(0, 0);
        // Lets the pending show, layout and paint events run, so that the grab sees the finished
        // window.
        QCoreApplication::processEvents();
        save(window.grab(), outputs.empty() ? "window_narrow_no_output" : "window_narrow_running");
        window.close();
    }
    veltric::set_application_style(*qApp, look);

    veltric::ReportContext context;
    context.look = look;
    // Fixed answers, so this context does not ask the machine for its details.
    context.system = [] {
        return diagnostic::SystemInfo::from_json(Json{{"cpu_model", "Window's CPU"}});
    };
    context.error = [] { return std::optional<std::string>(); };
    for (const auto& [name, report] :
         {std::pair{"pass", passing_report()}, std::pair{"fail", failing_report()}}) {
        const auto [title, body] =
            veltric::plain_report(diagnostic::CalibrationReport::from_json(report));
        // The handler must be registered before show_summary opens the dialog. The name is
        // captured as a QString because two plain C strings cannot be joined with +.
        desktop_test::when_dialog_opens(
            [&, name = QString(name)](QDialog& dialog) { save(dialog.grab(), "verdict_" + name); });
        veltric::show_summary(context, title, body, report);
        desktop_test::when_dialog_opens([&, name = QString(name)](QDialog& dialog) {
            save(dialog.grab(), "geeks_" + name);
            // Scrolled to the device name with "®" in the measurements.
            if (auto* browser = dialog.findChild<QTextBrowser*>()) {
                // A successful find also scrolls the match into view, so the second picture
                // differs from the one taken at the top.
                EXPECT_TRUE(browser->find(QStringLiteral("Realtek®")));
                save(dialog.grab(), "geeks_" + name + "_device");
            }
        });
        veltric::show_geeks(context, report);
    }
    // A refusal on a compact screen: no report, two buttons.
    context.look = veltric::look_values_for(1366, 728);
    // The compact look goes to the application as well as into the context, as the wide one did
    // for the earlier dialogs.
    veltric::set_application_style(*qApp, context.look);
    desktop_test::when_dialog_opens(
        [&](QDialog& dialog) { save(dialog.grab(), "verdict_refusal_compact"); });
    veltric::show_summary(context, "Hmm… there is not enough free memory.",
                          "Your computer needs more free memory to run the test. Close other "
                          "programs and try again. No settings were changed.",
                          std::nullopt);
}
